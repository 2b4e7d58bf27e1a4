// The reciprocal quantiser alone in SSE2 (the block paths quantise as they
// transform, coding/fdct_sse2.h).
#pragma once

#include <cstdint>

// Quantises 64 row-major coefficients with a table of coding/quantize_simd.h.
void quantize_8x8_sse2(const int16_t* coefficients, const int16_t* table, int16_t* out);
