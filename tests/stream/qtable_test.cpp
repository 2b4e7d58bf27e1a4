// Quality scaling of the quantisation tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <ostream>

#include "stream/header.h"
#include "tests/stream/annex_k_reference.h"

namespace {

using Table = std::array<uint8_t, 64>;

std::array<Table, 2> scaled_by_plugin(int32_t quality) {
  auto job = std::make_unique<JPGSTATE>();
  scale_qtables(job.get(), static_cast<uint32_t>(quality));
  std::array<Table, 2> out{};
  std::copy_n(job->qtable[0], 64, out[0].begin());
  std::copy_n(job->qtable[1], 64, out[1].begin());
  return out;
}

Table filled(uint8_t v) {
  Table t{};
  t.fill(v);
  return t;
}

}  // namespace

class QualityScaling : public testing::TestWithParam<int32_t> {};

TEST_P(QualityScaling, BothTablesFollowTheScaleFormula) {
  const int32_t quality = GetParam();
  const auto expected = stream_test::scaled_tables(quality);
  const auto actual = scaled_by_plugin(quality);
  EXPECT_EQ(actual[0], expected[0]) << "luminance";
  EXPECT_EQ(actual[1], expected[1]) << "chrominance";
}

INSTANTIATE_TEST_SUITE_P(Qualities, QualityScaling,
                         testing::Values(0, 1, 2, 10, 25, 49, 50, 51, 75, 90, 99, 100, 101, 150, -5,
                                         INT32_MIN, INT32_MAX));

TEST(QualityTables, ReferenceBaseTablesAreK1AndK2InZigzagOrder) {
  const auto base = stream_test::base_tables();
  EXPECT_EQ((std::vector<uint8_t>(base[0].begin(), base[0].begin() + 8)),
            (std::vector<uint8_t>{16, 11, 12, 14, 12, 10, 16, 14}));
  EXPECT_EQ(base[0][62], 103);
  EXPECT_EQ(base[0][63], 99);
  EXPECT_EQ((std::vector<uint8_t>(base[1].begin(), base[1].begin() + 8)),
            (std::vector<uint8_t>{17, 18, 18, 24, 21, 24, 47, 26}));
  EXPECT_TRUE(std::all_of(base[1].begin() + 14, base[1].end(), [](uint8_t v) { return v == 99; }));
  EXPECT_NE(base[1][13], 99);
}

TEST(QualityTables, FiftyGivesTheBaseTablesUnchanged) {
  const auto base = stream_test::base_tables();
  const auto actual = scaled_by_plugin(50);
  EXPECT_EQ(actual[0], base[0]);
  EXPECT_EQ(actual[1], base[1]);
}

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
