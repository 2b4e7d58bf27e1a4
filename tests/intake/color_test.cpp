// COLORTABLES entry by entry, and the samples of single pixels.
#include <gtest/gtest.h>

#include <limits>

#include "job/process_state.h"
#include "tests/intake/conversion_job.h"

using namespace intake_test;

namespace {

// Both forms of the constant are kept because the tests need both: k carries the rounding of a
// double, while ten_thousandths lets the product be worked out in whole numbers. The table pointer
// aims into the global colortables and also serves to tell one table from another.
struct Coefficient {
  const char* name;
  const int32_t* table;
  double k;
  int64_t ten_thousandths;  // the same decimal constant, exactly
};

std::vector<Coefficient> coefficients() {
  const COLORTABLES& t = colortables;
  return {{"y_b", t.y_b, 0.114, 1140},      {"y_g", t.y_g, 0.587, 5870},
          {"y_r", t.y_r, 0.299, 2990},      {"cb_b", t.cb_b, 0.5, 5000},
          {"cb_g", t.cb_g, -0.3313, -3313}, {"cb_r", t.cb_r, -0.1687, -1687},
          {"cr_b", t.cr_b, -0.0813, -813},  {"cr_g", t.cr_g, -0.4187, -4187},
          {"cr_r", t.cr_r, 0.5, 5000}};
}

// c × 128 × k with k the double nearest the decimal constant, exactly, then
// truncated toward zero. c fits 8 bits and k 53, so the long double product
// of x86 and wider long doubles is exact; the factor 128 is a power of two.
static_assert(std::numeric_limits<long double>::digits >= 61);
int32_t exact_with_stored_constant(int c, double k) {
  return static_cast<int32_t>(static_cast<long double>(c) * static_cast<long double>(k) * 128.0L);
}

// Each entry is derived twice, once in floating point and once in integers. For y_b[1] that is 128
// × 0.114 = 14.592 and 145920 / 10000, both cut to 14. Integer division and the cast both drop the
// fraction toward zero, so the two agree for the negative tables as well.
TEST(ColorTables, EveryEntryIsTheTruncatedDoubleProduct) {
  for (const Coefficient& co : coefficients()) {
    for (int c = 0; c < 256; ++c) {
      const int64_t scaled = int64_t{c} * 128 * co.ten_thousandths;
      // Decimal products that are not whole lie at least 1/10000 from an
      // integer, far beyond any rounding of the double product.
      const auto decimal_truncated = static_cast<int32_t>(scaled / 10000);
      // c * 128 is exact as an int, so the multiplication by k is the only step that rounds.
      const auto double_truncated = static_cast<int32_t>(static_cast<double>(c * 128) * co.k);
      ASSERT_EQ(co.table[c], double_truncated) << co.name << "[" << c << "]";
      ASSERT_EQ(co.table[c], decimal_truncated) << co.name << "[" << c << "]";
    }
  }
}

// The double nearest 0.299 lies just below it, so the exact product for c = 125 truncates to 4783,
// while rounding to double lands on 4784. A table built with wider arithmetic would therefore
// differ from this one.
TEST(ColorTables, RoundingToDoubleLiftsOnlyFourEntriesToWholeNumbers) {
  const COLORTABLES& t = colortables;
  EXPECT_EQ(t.y_r[125], 4784);  // 125 × 128 × 0.299
  EXPECT_EQ(t.y_r[250], 9568);
  EXPECT_EQ(t.y_g[125], 9392);  // 125 × 128 × 0.587
  EXPECT_EQ(t.y_g[250], 18784);
  int lifted = 0;
  for (const Coefficient& co : coefficients()) {
    for (int c = 0; c < 256; ++c) {
      const int32_t exact = exact_with_stored_constant(c, co.k);
      if (co.table[c] == exact) continue;
      ++lifted;
      EXPECT_EQ(co.table[c], exact + 1) << co.name << "[" << c << "]";
      // Comparing addresses picks out the table. Together with the count at the end, this shows
      // that the four entries named above are lifted and no others.
      const bool expected = (co.table == t.y_r || co.table == t.y_g) && (c == 125 || c == 250);
      EXPECT_TRUE(expected) << co.name << "[" << c << "]";
    }
  }
  EXPECT_EQ(lifted, 4);
}

// Rounding down instead would give -22 and -11.
TEST(ColorTables, NegativeProductsTruncateTowardZero) {
  EXPECT_EQ(colortables.cb_r[1], -21);  // -21.5936
  EXPECT_EQ(colortables.cr_b[1], -10);  // -10.4064
}

struct Sample {
  const char* name;
  uint8_t r, g, b;
  uint8_t y, cb, cr;
};

// White stops at 254 because its products truncate to 3720, 19159 and 9759, whose sum 32638 falls
// just short of 255 × 128 = 32640.
const Sample samples[] = {
    {"black", 0, 0, 0, 0, 128, 128},       {"white", 255, 255, 255, 254, 128, 128},
    {"red", 255, 0, 0, 76, 84, 255},       {"green", 0, 255, 0, 149, 43, 21},
    {"blue", 0, 0, 255, 29, 255, 107},     {"yellow", 255, 255, 0, 225, 0, 148},
    {"faint red", 1, 0, 0, 0, 127, 128},  // Cb sum -21 shifts to -1
};

TEST(ColorSamples, PrimariesThroughABgrRow) {
  const int32_t width = static_cast<int32_t>(std::size(samples));
  auto job = conversion_job(width, 24, 3);
  std::vector<uint8_t> row;
  for (const Sample& s : samples) row.insert(row.end(), {s.b, s.g, s.r});
  PlaneRows out(width);
  out.convert(*job, row);
  for (int32_t j = 0; j < width; ++j) {
    SCOPED_TRACE(samples[j].name);
    EXPECT_EQ(out.y[j], samples[j].y);
    EXPECT_EQ(out.cb[j], samples[j].cb);
    EXPECT_EQ(out.cr[j], samples[j].cr);
  }
}

TEST(ColorSamples, PrimariesThroughAColourPalette) {
  const int32_t width = static_cast<int32_t>(std::size(samples));
  // Unused entries hold grey 9, whose luma of 8 matches no sample, so a lookup at a wrong index
  // shows.
  std::vector<RGBQUAD> palette(256, quad(9, 9, 9));
  std::vector<uint8_t> row;
  for (int32_t j = 0; j < width; ++j) {
    const auto index = static_cast<uint8_t>(200 + j);  // away from entry 0
    palette[index] = quad(samples[j].r, samples[j].g, samples[j].b);
    row.push_back(index);
  }
  auto job = conversion_job(width, 8, 3, palette);
  PlaneRows out(width);
  out.convert(*job, row);
  for (int32_t j = 0; j < width; ++j) {
    SCOPED_TRACE(samples[j].name);
    EXPECT_EQ(out.y[j], samples[j].y);
    EXPECT_EQ(out.cb[j], samples[j].cb);
    EXPECT_EQ(out.cr[j], samples[j].cr);
  }
}

// Y of grey v is v - 1 but for the levels whose three products are whole.
uint8_t grey_luma(int v) { return static_cast<uint8_t>(v == 0 || v == 125 || v == 250 ? v : v - 1); }

// Chroma stays at 128 because the two negative products truncate toward zero, which leaves a sum
// of 0 or 1 that the shift clears. Rounding them down could leave -1, which would shift to 127.
TEST(ColorSamples, EveryGreyLevelHasNoColour) {
  auto job = conversion_job(256, 24, 3);
  std::vector<uint8_t> row;
  for (int v = 0; v < 256; ++v) row.insert(row.end(), 3, static_cast<uint8_t>(v));
  PlaneRows out(256);
  out.convert(*job, row);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(out.y[v], grey_luma(v)) << "grey " << v;
    EXPECT_EQ(out.cb[v], 128) << "grey " << v;
    EXPECT_EQ(out.cr[v], 128) << "grey " << v;
  }
  // Literal values, so that a mistake in grey_luma can't hide. Grey 200 sums to 2918 + 15027 +
  // 7654 = 25599, one short of 200 × 128; grey 125 reaches 16000 exactly, thanks to the lifted
  // entries.
  EXPECT_EQ(out.y[1], 0);
  EXPECT_EQ(out.y[125], 125);
  EXPECT_EQ(out.y[200], 199);
  EXPECT_EQ(out.y[250], 250);
}

TEST(ColorSamples, GreyscaleJobWritesLumaOnly) {
  std::vector<RGBQUAD> palette(256);
  std::vector<uint8_t> row(256);
  for (int v = 0; v < 256; ++v) {
    palette[static_cast<size_t>(v)] = quad(static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v));
    row[static_cast<size_t>(255 - v)] = static_cast<uint8_t>(v);  // reversed, so the index matters
  }
  auto job = conversion_job(256, 8, 1, palette);
  PlaneRows out(256);
  out.convert(*job, row);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(out.y[static_cast<size_t>(j)], grey_luma(255 - j)) << j;
  // With one component both chroma planes must still hold the guard value along their whole
  // length, not just past the row.
  EXPECT_EQ(out.cb, std::vector<uint8_t>(out.cb.size(), guard_value));
  EXPECT_EQ(out.cr, std::vector<uint8_t>(out.cr.size(), guard_value));
}

}  // namespace
