// The fast forms of convert_row_precise, with the same samples. Palette rows
// take the fast palette converters of intake/color_simd.h, their lookups
// derived with the precise formulas (derive_palette_lookups).
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// 24-bit rows in SSE2, 16 pixels a step.
void convert_bgr_row_precise_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                  uint8_t* cr_out);

// The same in AVX2, 32 pixels a step (only where cpu_has_avx2()).
void convert_bgr_row_precise_avx2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                  uint8_t* cr_out);

// 8-bit rows of a greyscale job whose palette is the identity ramp: in the
// precise arithmetic a grey level is its own luma, so the row is copied.
void convert_grey_ramp_row_precise(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                   uint8_t* cr_out);
