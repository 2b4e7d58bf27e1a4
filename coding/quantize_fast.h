// The fast quantiser: division by a table entry q as a multiplication by
// M = ceil(2^19 / q) and a shift by 19. For every numerator |c| + q/2 below
// 2048 (the coefficients of 8-bit samples stay within 1024) the product is
// exact: the error n * (M / 2^19 - 1 / q) stays below 1 / q. Same results as
// quantize(), halves away from zero, sign restored after the division.
//
// A table in this form is row-major (natural) order, two arrays:
//   mul[2k], mul[2k + 1]: M of coefficient k split as M = 16 * high + low,
//     low first, both 0..32767 — the pair that _mm_madd_epi16 takes against
//     (n, 16 n);
//   half[k]: q >> 1.
#pragma once

#include <cstdint>

// From a scaled table in zigzag order (as qtable holds it): mul of 128
// entries, half of 64.
void derive_quant_reciprocals(const uint8_t* zigzag_table, int16_t* mul, int16_t* half);

// Quantises 64 row-major coefficients with a table in this form, in SSE2.
void quantize_8x8_fast(const int16_t* coefficients, const int16_t* mul, const int16_t* half, int16_t* out);

// One coefficient at row-major index k, as the SIMD quantiser computes it.
inline int32_t quantize_reciprocal(int32_t c, const int16_t* mul, const int16_t* half, int k) {
  const uint32_t magnitude = c < 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c);
  const uint32_t n = magnitude + static_cast<uint32_t>(half[k]);
  const uint32_t product = n * static_cast<uint32_t>(mul[2 * k]) + (n << 4) * static_cast<uint32_t>(mul[2 * k + 1]);
  const auto q = static_cast<int32_t>(product >> 19);
  return c < 0 ? -q : q;
}
