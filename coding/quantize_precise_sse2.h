// The precise quantiser in SSE2: each coefficient c divided by 8q with
// rounding, as quantize(c, 8q), for |c| below 2^14 (the precise transform's
// coefficients stay within 8192 or so).
//
// (|c| + 4q) / 8q is ((|c| + 4q) * R) >> 32 with R = floor(2^32 / 8q) + 1
// (coding/quantize.h, Reciprocal). With R = H * 2^16 + L that is
// (m * H + ((m * L) >> 16)) >> 16 for m = |c| + 4q: the high half of m * L
// is one unsigned 16-bit multiply, and m * H plus it one multiply-add of the
// pair (m, high half) with (H, 1), every factor below 2^15.
#pragma once

#include <cstdint>

// A table in this form: for each coefficient, row-major, 4q, L and the pair
// (H, 1) as two 16-bit entries.
struct PreciseQuantTable {
  int16_t half[64];
  uint16_t low[64];
  int16_t high_one[128];
};

// From a scaled table in zigzag order (as qtable holds it).
void derive_precise_quant_table(const uint8_t* zigzag_table, PreciseQuantTable* table);

// The 64 coefficients quantised into q, row-major; the result has bit k set
// for each non-zero q[k].
uint64_t quantize_precise_sse2(const int16_t* coefficients, const PreciseQuantTable& table, int16_t* q);
