// The fast forms of convert_row_precise, with the same samples. Palette rows
// take the fast palette converters of intake/color_simd.h, their lookups
// derived with the precise formulas (derive_palette_lookups).
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// 24-bit rows in SSE2 (also the AVX2 form's converter, which has none of its own yet).
void convert_bgr_row_precise_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                  uint8_t* cr_out);
