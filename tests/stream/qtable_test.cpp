// Quality scaling of the quantisation tables: known values and the extremes.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

#include "tests/stream/header_fields.h"

using stream_test::scaled_by_plugin;

namespace {

using Table = std::array<uint8_t, 64>;

Table filled(uint8_t v) {
  Table t{};
  t.fill(v);
  return t;
}

}  // namespace

// Quality 75 halves the base tables and rounds halves up: luminance 16, 11, 12, 14 become 8, 6, 6,
// 7, and chrominance 17 and 47 become 9 and 24.
TEST(QualityTables, SeventyFiveStartsWithKnownValues) {
  const auto t = scaled_by_plugin(75);
  EXPECT_EQ((std::vector<uint8_t>(t[0].begin(), t[0].begin() + 8)),
            (std::vector<uint8_t>{8, 6, 6, 7, 6, 5, 8, 7}));
  EXPECT_EQ((std::vector<uint8_t>(t[1].begin(), t[1].begin() + 8)),
            (std::vector<uint8_t>{9, 9, 9, 12, 11, 12, 24, 13}));
}

struct FlatCase {
  int32_t quality;
  uint8_t every_entry;
};
void PrintTo(const FlatCase& c, std::ostream* os) { *os << "quality " << c.quality; }

class FlatTables : public testing::TestWithParam<FlatCase> {};

// The whole 64-entry arrays are compared, so one entry that escapes the limits fails the test. At
// factor 5000 even the smallest base value, 10, scales to 500 and is cut to 255; at factor 0 each
// entry is raised to 1, since a quantiser step cannot be zero.
TEST_P(FlatTables, ExtremesGiveOneValueEverywhere) {
  const auto t = scaled_by_plugin(GetParam().quality);
  EXPECT_EQ(t[0], filled(GetParam().every_entry));
  EXPECT_EQ(t[1], filled(GetParam().every_entry));
}

// 100, above 100 and negative (above 100 once unsigned): factor 0, so 1.
// 0 and 1: factor 5000, so every product passes 255.
INSTANTIATE_TEST_SUITE_P(Qualities, FlatTables,
                         testing::Values(FlatCase{100, 1}, FlatCase{150, 1}, FlatCase{-5, 1},
                                         FlatCase{0, 255}, FlatCase{1, 255}));
