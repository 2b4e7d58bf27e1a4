// The two small helpers of the header builder.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "stream/header.h"

struct RoundCase {
  double x;
  int32_t rounded;
};
// GoogleTest picks this overload up by argument-dependent lookup; without it a failing case would
// be shown as raw bytes.
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.x; }

class RoundHalfUp : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfUp, HalvesUpNegativesTowardZero) {
  EXPECT_EQ(round_half_up(GetParam().x), GetParam().rounded) << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundHalfUp,
                         testing::Values(RoundCase{0.0, 0}, RoundCase{0.5, 1}, RoundCase{0.49999, 0},
                                         RoundCase{2.5, 3}, RoundCase{72.009, 72}, RoundCase{71.5, 72},
                                         RoundCase{-0.5, 0}, RoundCase{-1.4986, -1},
                                         RoundCase{-1.5, -1}, RoundCase{-72.009, -72},
                                         RoundCase{2147483647.0, 2147483647},
                                         RoundCase{-2147483648.0, -2147483647 - 1}));

TEST(Swap16, ExchangesTheTwoBytesInPlaceAndNothingElse) {
  // The outer bytes are guards that must survive the swap of the middle pair. A second swap has to
  // restore 12 34.
  uint8_t bytes[4] = {0xAA, 0x12, 0x34, 0xBB};
  swap16(bytes + 1);
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[3], 0xBB);
  swap16(bytes + 1);
  EXPECT_EQ(bytes[1], 0x12);
  EXPECT_EQ(bytes[2], 0x34);
}
