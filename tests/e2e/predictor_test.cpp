// DC predictors run on from strip to strip: the first block of each strip
// is coded against the last block of the strip above. A decoder keeps one
// predictor per component for the whole scan, so a reset shows as a whole
// strip of wrong levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/encode.h"
#include "tests/support/jpeg_decode.h"

using namespace testhost;

namespace {

// Every 8x8 block of the picture has a level of its own; in colour every
// 16x16 MCU has a colour of its own, each block adding its level to R, G and
// B alike, which changes luma only.
int block_level(int32_t x, int32_t y) { return 40 + (37 * (x / 8) + 71 * (y / 8)) % 120; }
Rgb mcu_colour(int32_t x, int32_t y) {
  const int m = x / 16 + 3 * (y / 16);
  return {static_cast<uint8_t>(20 + 29 * m % 60), static_cast<uint8_t>(50 + 41 * m % 60),
          static_cast<uint8_t>(10 + 53 * m % 60)};
}
Rgb colour_pixel(int32_t x, int32_t y) {
  const Rgb base = mcu_colour(x, y);
  const auto add = [&](uint8_t v) { return static_cast<uint8_t>(v + block_level(x, y)); };
  return {add(base.r), add(base.g), add(base.b)};
}

class Predictors : public testing::Test {
 protected:
  void SetUp() override { register_host(); }
};

// The centre pixel of every block, away from the upsampling at MCU edges.
int worst_centre_error(const TestBitmap& bitmap, const Decoded& d) {
  int worst = 0;
  for (int32_t y = 4; y < bitmap.height; y += 8) {
    for (int32_t x = 4; x < bitmap.width; x += 8) {
      const Rgb s = bitmap.pixel(x, y);
      const uint8_t* p = d.samples.data() + (static_cast<size_t>(y) * d.width + x) * d.components;
      if (d.components == 1) {
        worst = std::max(worst, std::abs(p[0] - s.g));  // grey source: r = g = b
      } else {
        worst = std::max({worst, std::abs(p[0] - s.r), std::abs(p[1] - s.g), std::abs(p[2] - s.b)});
      }
    }
  }
  return worst;
}

TEST_F(Predictors, CarryAcrossGreyStrips) {
  const TestBitmap bitmap =
      make_indexed(24, 32, 8, grey_palette(8), [](int32_t x, int32_t y) { return block_level(x, y); });
  const Decoded d = decode_jpeg(encode(bitmap, at_quality("100")).bytes);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_LE(worst_centre_error(bitmap, d), 2);  // measured 1
}

TEST_F(Predictors, CarryAcrossColourStrips) {
  const TestBitmap bitmap = make_bgr(48, 48, colour_pixel);
  const Decoded d = decode_jpeg(encode(bitmap, at_quality("100")).bytes);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_LE(worst_centre_error(bitmap, d), 5);  // measured 3
}

}  // namespace
