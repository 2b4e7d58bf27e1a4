// The fast forms of convert_row, with the same samples. Each converter below
// takes convert_row's arguments and serves one kind of row; the job's stages
// (plugin/stage_setup.cpp) pick one per job.
//
// 24-bit rows: each table entry of COLORTABLES is a truncated product
// c * 128 * k; for every one of the nine tables there is a 32-bit multiplier
// M = high * 65536 + low with entry(c) = (c * M) >> 16 for all 256 values of c
// (checked against the tables entry by entry in the tests), so in 16-bit
// lanes entry(c) = c * high + mulhi(c, low) (intake/color_flow.h). A
// negative coefficient's table is the negated entry of |k|.
//
// Palette rows: the Y, Cb and Cr of every palette entry are worked out once
// per job with convert_row's own formulas and laid out by source byte
// (PALETTELOOKUPS).
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// The multiplier of one table, in the form above.
struct ColorMultiplier {
  uint16_t high;
  uint16_t low;
};
// y_b, y_g, y_r, cb_b, cb_g, cb_r, cr_b, cr_g, cr_r (entries of |k|); known
// to the compiler, so the SIMD forms splat them as constants.
inline constexpr ColorMultiplier color_multipliers[9] = {
    {14, 38798},  // y_b   0.114
    {75, 8913},   // y_g   0.587
    {38, 17826},  // y_r   0.299
    {64, 0},      // cb_b  0.5
    {42, 26634},  // cb_g -0.3313
    {21, 38902},  // cb_r -0.1687
    {10, 26634},  // cr_b -0.0813
    {53, 38902},  // cr_g -0.4187
    {64, 0},      // cr_r  0.5
};

// The lookups of a palette of `size` entries (2, 16 or 256; other sizes
// leave them untouched), with the samples of the job's arithmetic.
void derive_palette_lookups(const RGBQUAD* palette, int32_t size, PALETTELOOKUPS* lookups,
                            Arithmetic arithmetic = Arithmetic::classic);

// True for an 8-bit greyscale palette whose entry i is grey i: its rows are
// converted like 24-bit grey pixels, without a lookup.
bool is_grey_ramp(const RGBQUAD* palette, int32_t size, uint16_t components);

// 24-bit rows in SSE2, and in AVX2 (intake/color_avx2.cpp, only where
// cpu_has_avx2()).
void convert_bgr_row_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                          uint8_t* cr_out);
void convert_bgr_row_avx2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                          uint8_t* cr_out);
// The grey ramp, in SSE2.
void convert_grey_ramp_row_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                uint8_t* cr_out);
// 1-, 4- and 8-bit rows through the job's palette lookups.
void convert_palette_row_1bit_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                   uint8_t* cr_out);
void convert_palette_row_4bit_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                   uint8_t* cr_out);
void convert_palette_row_8bit_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                   uint8_t* cr_out);

// The SSE2 24-bit converter alone, for width pixels (also the tail of the
// AVX2 one).
void convert_bgr_sse2(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out);
