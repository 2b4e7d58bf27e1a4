// The colour tables of this build against values worked out in integers
// alone: each entry is c * 128 times the coefficient's double, rounded once to
// a double (53 bits, ties to even) and truncated toward zero. An x87 build
// that keeps the product in extended precision, or contracts it with
// something else, gets entries such as y_r[125] one too small.
#include <gtest/gtest.h>

#include <cstring>

#include "intake/color.h"
#include "job/process_state.h"

namespace {

// x * k rounded to a double, then truncated toward zero, in integers only.
// x < 2^16; k is a finite double with |k| < 1.
int32_t exact_entry(uint32_t x, double k) {
  uint64_t bits = 0;
  std::memcpy(&bits, &k, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (x == 0 || (biased == 0 && (bits << 12) == 0)) return 0;
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (biased != 0 ? uint64_t{1} << 52 : 0);
  int exponent = (biased != 0 ? biased : 1) - 1075;  // |k| = mantissa * 2^exponent

  // The exact product mantissa * x as hi * 2^64 + lo.
  const uint64_t lo_part = (mantissa & 0xFFFFFFFFu) * x;
  const uint64_t hi_part = (mantissa >> 32) * x;
  uint64_t lo = lo_part + (hi_part << 32);
  uint64_t hi = (hi_part >> 32) + (lo < lo_part ? 1 : 0);

  // Round to 53 significant bits, ties to even.
  int length = 0;
  for (uint64_t h = hi; h != 0; h >>= 1) ++length;
  if (length != 0) {
    length += 64;
  } else {
    for (uint64_t l = lo; l != 0; l >>= 1) ++length;
  }
  if (length > 53) {
    const int shift = length - 53;  // at most 16 here
    const uint64_t dropped = lo & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    uint64_t kept = (lo >> shift) | (hi << (64 - shift));
    if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
    lo = kept;
    hi = 0;
    exponent += shift;
  }
  // lo * 2^exponent, truncated toward zero.
  const uint64_t whole = exponent >= 0 ? lo << exponent : (exponent > -64 ? lo >> -exponent : 0);
  const auto magnitude = static_cast<int32_t>(whole);
  return negative ? -magnitude : magnitude;
}

struct Table {
  const char* name;
  const int32_t* entries;
  double k;
};

TEST(ColourTablesExact, EveryEntryIsTheDoubleProductTruncated) {
  build_color_tables();
  const Table tables[] = {{"y_b", colortables.y_b, 0.114},      {"y_g", colortables.y_g, 0.587},
                          {"y_r", colortables.y_r, 0.299},      {"cb_b", colortables.cb_b, 0.5},
                          {"cb_g", colortables.cb_g, -0.3313},  {"cb_r", colortables.cb_r, -0.1687},
                          {"cr_b", colortables.cr_b, -0.0813},  {"cr_g", colortables.cr_g, -0.4187},
                          {"cr_r", colortables.cr_r, 0.5}};
  int wrong = 0;
  for (const Table& t : tables) {
    for (uint32_t c = 0; c < 256; ++c) {
      const int32_t expected = exact_entry(c * 128, t.k);
      if (t.entries[c] != expected && ++wrong <= 20) {
        ADD_FAILURE() << t.name << "[" << c << "] is " << t.entries[c] << ", not " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The entries where rounding the product to a double decides the value, and
// the first entry where truncation toward zero does.
TEST(ColourTablesExact, EntriesWhereThePrecisionShows) {
  build_color_tables();
  const struct {
    const char* name;
    const int32_t* entries;
    int c;
    int32_t value;
  } cases[] = {{"y_r", colortables.y_r, 125, 4784},   {"y_r", colortables.y_r, 250, 9568},
               {"y_g", colortables.y_g, 125, 9392},   {"y_g", colortables.y_g, 250, 18784},
               {"y_r", colortables.y_r, 124, 4745},   {"cb_r", colortables.cb_r, 1, -21},
               {"y_b", colortables.y_b, 255, 3720},   {"cr_r", colortables.cr_r, 255, 16320}};
  for (const auto& c : cases) EXPECT_EQ(c.entries[c.c], c.value) << c.name << "[" << c.c << "]";
  // The method itself: it must tell the double product from the exact one.
  EXPECT_EQ(exact_entry(16000, 0.299), 4784);
  EXPECT_EQ(exact_entry(128, -0.1687), -21);
}

}  // namespace
