// Quality scaling of the quantisation tables against an independent
// encoder's tables (libjpeg-turbo, tests/stream/annex_k_reference.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "tests/stream/annex_k_reference.h"
#include "tests/stream/header_fields.h"

using stream_test::scaled_by_plugin;

class QualityScaling : public testing::TestWithParam<int32_t> {};

TEST_P(QualityScaling, BothTablesFollowTheScaleFormula) {
  const int32_t quality = GetParam();
  const auto expected = stream_test::scaled_tables(quality);
  const auto actual = scaled_by_plugin(quality);
  EXPECT_EQ(actual[0], expected[0]) << "luminance";
  EXPECT_EQ(actual[1], expected[1]) << "chrominance";
}

// 49, 50 and 51 lie around the quality that leaves the tables unchanged, and 99, 100 and 101
// around the upper limit. The negative values become large unsigned numbers in scaled_by_plugin,
// so they belong with the qualities above 100.
INSTANTIATE_TEST_SUITE_P(Qualities, QualityScaling,
                         testing::Values(0, 1, 2, 10, 25, 49, 50, 51, 75, 90, 99, 100, 101, 150, -5,
                                         INT32_MIN, INT32_MAX));

TEST(QualityTables, ReferenceBaseTablesAreK1AndK2InZigzagOrder) {
  const auto base = stream_test::base_tables();
  // The third value shows the order: zigzag goes 16, 11, 12, while reading along the first row
  // would give 16, 11, 10.
  EXPECT_EQ((std::vector<uint8_t>(base[0].begin(), base[0].begin() + 8)),
            (std::vector<uint8_t>{16, 11, 12, 14, 12, 10, 16, 14}));
  EXPECT_EQ(base[0][62], 103);
  EXPECT_EQ(base[0][63], 99);
  EXPECT_EQ((std::vector<uint8_t>(base[1].begin(), base[1].begin() + 8)),
            (std::vector<uint8_t>{17, 18, 18, 24, 21, 24, 47, 26}));
  EXPECT_TRUE(std::all_of(base[1].begin() + 14, base[1].end(), [](uint8_t v) { return v == 99; }));
  // Together with the check above, this fixes index 14 as the exact start of the closing run of
  // 99s.
  EXPECT_NE(base[1][13], 99);
}

TEST(QualityTables, FiftyGivesTheBaseTablesUnchanged) {
  const auto base = stream_test::base_tables();
  const auto actual = scaled_by_plugin(50);
  EXPECT_EQ(actual[0], base[0]);
  EXPECT_EQ(actual[1], base[1]);
}

