// The fast form of convert_row, with the same samples.
//
// 24-bit rows: each table entry of COLORTABLES is a truncated product
// c * 128 * k; for every one of the nine tables there is a 32-bit multiplier
// M = high * 65536 + low with entry(c) = (c * M) >> 16 for all 256 values of c
// (checked against the tables entry by entry in the tests), so in 16-bit
// lanes entry(c) = c * high + mulhi(c, low). The three entries of a sample are
// summed and shifted as convert_row sums and shifts them. A negative
// coefficient's table is the negated entry of |k|.
//
// Palette rows: the Y, Cb and Cr of every palette entry are worked out once
// per job with convert_row's own formulas and laid out by source byte.
#pragma once

#include <cstdint>

#include "plugin/jpgstate.h"

// The multiplier of one table, in the form above.
struct ColorMultiplier {
  uint16_t high;
  uint16_t low;
};
// y_b, y_g, y_r, cb_b, cb_g, cb_r, cr_b, cr_g, cr_r (entries of |k|).
extern const ColorMultiplier color_multipliers[9];

// palette_kind values.
enum : int32_t {
  palette_kind_none = 0,     // 24-bit
  palette_kind_lookup = 1,   // through palette_lut
  palette_kind_grey_ramp = 2 // 8-bit, entry i = grey i: computed like a 24-bit grey pixel
};

// Fills palette_lut and palette_kind from palette, palette_size and components.
void prepare_color_fast(JPGSTATE* job);

// Same arguments and samples as convert_row.
void convert_row_fast(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out);

// The 24-bit converter alone, for width pixels.
void convert_bgr_fast(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out);
