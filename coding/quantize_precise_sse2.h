// The precise quantiser in SSE2: each coefficient c divided by d = 8q with
// rounding, as quantize(c, 8q), for |c| below 2^14 (the precise transform's
// coefficients stay within 8192 or so).
//
// The quotient is floor(m / d) for m = |c| + 4q, below M = 2^14 + 4 * 255.
// With t the least exponent for which M * d <= 2^t, and R = ceil(2^t / d),
// floor(m * R / 2^t) = floor(m / d) for every m below M (m * R / 2^t exceeds
// m / d by m * (R * d - 2^t) / (d * 2^t) < m / 2^t < 1 / d, too little to
// reach the next whole number). R is below 2 * M + 1 and t - 16 is 2..10,
// so the quotient is two unsigned 16-bit high multiplies: by R, then by
// 2^(32 - t), which shifts right by t - 16.
#pragma once

#include <cstdint>

#include "job/precise_quant_table.h"

// From a scaled table in zigzag order (as qtable holds it).
void derive_precise_quant_table(const uint8_t* zigzag_table, PreciseQuantTable* table);

// The 64 coefficients quantised into q, row-major; the result has bit k set
// for each non-zero q[k].
uint64_t quantize_precise_sse2(const int16_t* coefficients, const PreciseQuantTable& table, int16_t* q);
