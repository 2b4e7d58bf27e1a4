// The 24-bit converter of intake/color_fast.h in AVX2: 32 pixels a step, the
// same multipliers and the same 16-bit lane arithmetic, so the same samples.
// Only for CPUs that have AVX2 (cpu_has_avx2, coding/fdct_avx2.h).
#pragma once

#include <cstdint>

void convert_bgr_avx2(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out);
