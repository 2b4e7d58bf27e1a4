/*
 * Scalar quantisation by rounded division, its reciprocal constants, and coefficient size
 * categories.
 */
#include "coding/quantize.h"

#include <bit>

int32_t quantize(int32_t c, uint32_t q) {
  // Division of non-negative operands only; the sign is restored after.
  const auto divisor = static_cast<int32_t>(q);
  const int32_t half = divisor >> 1;
  return c >= 0 ? (c + half) / divisor : -((-c + half) / divisor);
}

int32_t size_category(int32_t v) {
  const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return static_cast<int32_t>(std::bit_width(magnitude));
}

// For v = -3 this is -4, whose low two bits are 00.
int32_t additional_bits(int32_t v) { return v < 0 ? v - 1 : v; }

Reciprocal reciprocal_of(uint32_t d) {
  // Needs d of at least 2: for 1 the sum wraps to 1.
  return {d >> 1, static_cast<uint32_t>((uint64_t{1} << 32) / d + 1)};
}
