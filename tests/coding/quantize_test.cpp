// The quantiser, size categories and additional bits (T.81 F.1.2.1).
#include <gtest/gtest.h>

#include <algorithm>

#include "coding/quantize.h"
#include "coding/quantize_precise_sse2.h"
#include "coding/fdct_precise_avx2.h"
#include "platform/cpu_features.h"
#include "coding/zigzag.h"
#include "tests/coding/bit_string.h"

namespace coding_test {
namespace {

TEST(Quantize, RoundsToNearestWithHalvesAwayFromZero) {
  struct Case {
    int32_t c;
    uint32_t q;
    int32_t expected;
  };
  const Case cases[] = {
      {5, 2, 3},   {-5, 2, -3}, {3, 2, 2},   {-3, 2, -2},  {7, 4, 2},
      {-7, 4, -2}, {6, 4, 2},   {-6, 4, -2}, {1, 3, 0},    {2, 3, 1},
      {-2, 3, -1}, {8, 16, 1},  {7, 16, 0},  {-7, 16, 0},  {-8, 16, -1},
      {0, 1, 0},   {1016, 1, 1016}, {-1024, 1, -1024}, {-1024, 255, -4}, {1020, 255, 4},
  };
  for (const Case& k : cases)
    EXPECT_EQ(quantize(k.c, k.q), k.expected) << "c " << k.c << ", q " << k.q;
}

// Nearest integer to c / q, halves away from zero, from the floor quotient and
// its remainder: no division of a negative number anywhere.
int32_t nearest_quotient(int32_t c, int32_t q) {
  int32_t floor = c / q;
  if (floor * q > c) --floor;
  const int32_t twice_remainder = 2 * (c - floor * q);  // 0 .. 2q - 2
  if (twice_remainder > q) return floor + 1;
  if (twice_remainder < q) return floor;
  return c > 0 ? floor + 1 : floor;  // a half: away from zero
}

TEST(Quantize, EveryCoefficientWithEveryTableEntry) {
  int mismatches = 0;
  for (int32_t q = 1; q <= 255; ++q)
    for (int32_t c = -2048; c <= 2048; ++c) {
      const int32_t expected = nearest_quotient(c, q);
      const int32_t actual = quantize(c, static_cast<uint32_t>(q));
      if (actual != expected && ++mismatches <= 10)
        ADD_FAILURE() << "quantize(" << c << ", " << q << ") = " << actual << ", expected "
                      << expected;
    }
  EXPECT_EQ(mismatches, 0);
}

// The precise quantiser's multiplication against the division, for every
// divisor 8q and every coefficient the precise transform can give (and more).
TEST(Quantize, ByReciprocalEqualsTheDivisionForEveryPreciseDivisor) {
  int mismatches = 0;
  for (uint32_t q = 1; q <= 255; ++q) {
    const Reciprocal r = reciprocal_of(8 * q);
    for (int32_t c = -30000; c <= 30000; ++c) {
      if (quantize_by(c, r) != quantize(c, 8 * q) && ++mismatches <= 10)
        ADD_FAILURE() << "quantize_by(" << c << ", 8 * " << q << ")";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The SSE2 form, 64 coefficients a call, and the AVX2 pair form (the same
// coefficients and their negations as its two blocks), over every
// coefficient below 2^14 in magnitude with every table entry (the same entry
// in all 64 places, and a table of all entries at once), and their non-zero
// flags.
TEST(Quantize, PreciseSse2AndAvx2EqualTheDivision) {
  int mismatches = 0;
  const bool avx2 = cpu_has_avx2();
  const auto check = [&](const uint8_t* zigzag_table, int32_t first) {
    PreciseQuantTable table;
    derive_precise_quant_table(zigzag_table, &table);
    int16_t c[128], q[64], pair[128];
    for (int k = 0; k < 64; ++k) {
      c[k] = static_cast<int16_t>(first + k);
      c[64 + k] = static_cast<int16_t>(-c[k]);
    }
    const uint64_t mask = quantize_precise_sse2(c, table, q);
    uint64_t masks[2] = {mask, 0};
    if (avx2) quantize_precise_pair_avx2(c, c + 64, table, pair, masks);
    for (int k = 0; k < 64; ++k) {
      const uint32_t divisor = 8u * zigzag_table[zigzag_position.of[k]];
      const int32_t expected = quantize(c[k], divisor);
      if ((q[k] != expected || ((mask >> k) & 1) != (expected != 0)) && ++mismatches <= 10)
        ADD_FAILURE() << "coefficient " << c[k] << " at " << k;
      if (!avx2) continue;
      const int32_t negated = quantize(c[64 + k], divisor);
      if ((pair[k] != expected || ((masks[0] >> k) & 1) != (expected != 0) || pair[64 + k] != negated ||
           ((masks[1] >> k) & 1) != (negated != 0)) &&
          ++mismatches <= 10)
        ADD_FAILURE() << "AVX2 pair: coefficient " << c[k] << " at " << k;
    }
  };
  uint8_t table[64];
  for (int entry = 1; entry <= 255; ++entry) {
    std::fill(table, table + 64, static_cast<uint8_t>(entry));
    for (int32_t first = -16383; first + 63 <= 16383; first += 64) check(table, first);
  }
  for (int k = 0; k < 64; ++k) table[k] = static_cast<uint8_t>(1 + k * 4);
  for (int32_t first = -16383; first + 63 <= 16383; first += 7) check(table, first);
  EXPECT_EQ(mismatches, 0);
}

TEST(SizeCategory, CountsTheBitsOfTheMagnitude) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0},     {1, 1},     {-1, 1},    {2, 2},     {-3, 2},    {4, 3},     {-7, 3},
      {8, 4},     {255, 8},   {-256, 9},  {1023, 10}, {-1024, 11}, {2040, 11}, {-2047, 11}};
  for (auto [v, s] : cases) EXPECT_EQ(size_category(v), s) << v;

  for (int32_t v = -2048; v <= 2048; ++v) ASSERT_EQ(size_category(v), category_of(v)) << v;
}

// The low s bits of the result are what the decoder reads back: v itself when
// positive (top bit 1), the one's complement of |v| when negative (top bit 0).
TEST(AdditionalBits, LowBitsAreValueOrOnesComplement) {
  const std::pair<int32_t, uint32_t> cases[] = {
      {1, 0b1}, {-1, 0b0}, {2, 0b10}, {3, 0b11}, {-2, 0b01}, {-3, 0b00},
      {5, 0b101}, {-5, 0b010}, {-2040, 0b00000000111}, {2040, 0b11111111000}};
  for (auto [v, bits] : cases) {
    const uint32_t mask = (1u << size_category(v)) - 1;
    EXPECT_EQ(static_cast<uint32_t>(additional_bits(v)) & mask, bits) << v;
  }

  for (int32_t v = -2047; v <= 2047; ++v) {
    if (v == 0) continue;
    const int s = category_of(v);
    const uint32_t mask = (1u << s) - 1;
    ASSERT_EQ(bits_of(static_cast<uint32_t>(additional_bits(v)) & mask, s),
              additional_bit_string(v))
        << v;
  }
}

}  // namespace
}  // namespace coding_test
