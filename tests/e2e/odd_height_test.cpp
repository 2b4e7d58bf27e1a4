// Colour images of odd height: the last image row has no partner row in its
// strip, and its chrominance must come from it alone, not from a stale or
// zero row below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/encode.h"
#include "tests/support/jpeg_decode.h"

using namespace testhost;

namespace {

struct OddCase {
  const char* name;
  int32_t width, height;
  Rgb body;  // every row but the last three
  Rgb tail;  // the last three rows, so the chroma row above the last is theirs too
  int quality;
};

constexpr Rgb red{255, 0, 0}, blue{0, 0, 255}, dark_green{0, 160, 0}, grey{128, 128, 128};

class OddHeight : public testing::TestWithParam<OddCase> {
 protected:
  void SetUp() override { register_host(); }
};

TEST_P(OddHeight, LastRowKeepsItsColour) {
  const OddCase c = GetParam();
  const TestBitmap bitmap =
      make_bgr(c.width, c.height, [&](int32_t, int32_t y) { return y >= c.height - 3 ? c.tail : c.body; });
  const Encoded e = encode(bitmap, at_quality(std::to_string(c.quality)));
  const Decoded d = decode_jpeg(e.bytes);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.height, c.height);
  ASSERT_EQ(d.components, 3);
  int worst = 0;
  for (int32_t x = 0; x < c.width; ++x) {
    const uint8_t* p = d.samples.data() + (static_cast<size_t>(c.height - 1) * c.width + x) * 3;
    const int error[3] = {std::abs(p[0] - c.tail.r), std::abs(p[1] - c.tail.g), std::abs(p[2] - c.tail.b)};
    for (int channel = 0; channel < 3; ++channel) worst = std::max(worst, error[channel]);
  }
  // Measured: at most 1 off at quality 100 and 6 at 75. A last row averaged
  // with the row below it is off by 34 (dark green) to 180 (red).
  EXPECT_LE(worst, 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, OddHeight,
                         testing::Values(OddCase{"red_1_row", 16, 1, blue, red, 100},
                                         OddCase{"red_under_blue_17_rows", 16, 17, blue, red, 100},
                                         OddCase{"red_under_blue_37_rows", 16, 37, blue, red, 100},
                                         OddCase{"red_under_blue_37_rows_odd_width", 7, 37, blue, red, 100},
                                         OddCase{"dark_green_1_row", 16, 1, dark_green, dark_green, 100},
                                         OddCase{"grey_1x1", 1, 1, grey, grey, 100},
                                         OddCase{"red_1_row_q75", 16, 1, blue, red, 75},
                                         OddCase{"red_under_blue_17_rows_q75", 16, 17, blue, red, 75},
                                         OddCase{"red_under_blue_37_rows_q75", 16, 37, blue, red, 75}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
