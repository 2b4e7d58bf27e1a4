// Quantisation and the size categories of T.81 F.1.2.
#pragma once

#include <cstdint>

// c / q rounded to the nearest integer, halves away from zero (q >= 1: a
// table entry, or 8 times one for the precise transform's output).
int32_t quantize(int32_t c, uint32_t q);

// The precise quantiser's division by d (8 times a table entry, 8..2040)
// as a multiplication: for every n below 2^16, (n * reciprocal) >> 32 is
// n / d, as reciprocal = floor(2^32 / d) + 1 exceeds 2^32 / d by less than
// 1, so the product exceeds n / d by less than n / 2^32 < 1 / d, which does
// not reach the next whole number. Coefficients of 8-bit samples stay
// within 8192 or so, so |c| + d / 2 is far below 2^16.
struct Reciprocal {
  uint32_t half;        // d / 2
  uint32_t reciprocal;  // floor(2^32 / d) + 1
};
Reciprocal reciprocal_of(uint32_t d);

// quantize(c, d) for |c| + d / 2 below 2^16.
inline int32_t quantize_by(int32_t c, Reciprocal r) {
  const uint32_t magnitude = static_cast<uint32_t>(c < 0 ? -c : c) + r.half;
  const auto q = static_cast<int32_t>((uint64_t{magnitude} * r.reciprocal) >> 32);
  return c < 0 ? -q : q;
}

// Bits of |v|: 0 for 0, else the least s with |v| < 2^s.
int32_t size_category(int32_t v);

// The value whose low s bits are the additional bits of v (v - 1 for v < 0).
int32_t additional_bits(int32_t v);
