#include "coding/quantize.h"

#include <bit>

// T.81 Figure A.6: the row-major index of each zigzag position.
const int16_t zigzag_order[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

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

int32_t additional_bits(int32_t v) { return v < 0 ? v - 1 : v; }
