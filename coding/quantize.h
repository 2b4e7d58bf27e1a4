// Quantisation and the size categories of T.81 F.1.2.
#pragma once

#include <cstdint>

// c / q rounded to the nearest integer, halves away from zero (q >= 1: a
// table entry, or 8 times one for the precise transform's output).
int32_t quantize(int32_t c, uint32_t q);

// Bits of |v|: 0 for 0, else the least s with |v| < 2^s.
int32_t size_category(int32_t v);

// The value whose low s bits are the additional bits of v (v - 1 for v < 0).
int32_t additional_bits(int32_t v);
