// The last, partly filled strip: what lies below the image rows is the
// previous strip's rows (or zeros), coded as it stands. Each case builds by
// hand a taller image whose last strip is full and holds exactly those rows;
// its stream must equal the short image's, frame height aside.
#include <gtest/gtest.h>

#include "tests/support/encode.h"

using namespace testhost;

namespace {

// The stream with the frame header's image height replaced.
std::vector<uint8_t> with_frame_height(std::vector<uint8_t> bytes, uint16_t height) {
  size_t at = 2;  // after SOI
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xC0) {
    at += 2 + (size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
  }
  EXPECT_TRUE(at + 9 <= bytes.size() && bytes[at + 1] == 0xC0) << "no SOF0";
  if (at + 9 > bytes.size()) return bytes;
  bytes[at + 5] = static_cast<uint8_t>(height >> 8);
  bytes[at + 6] = static_cast<uint8_t>(height);
  return bytes;
}

struct PartialCase {
  const char* name;
  bool colour;
  int32_t height;
};

class PartialStrip : public testing::TestWithParam<PartialCase> {
 protected:
  void SetUp() override { register_host(); }
};

// Distinct rows, so that any other choice of rows below the image shows.
Rgb picture(int32_t x, int32_t y) { return photo_like(x, y, 23, 40); }
int grey_level(int32_t x, int32_t y) { return 30 + (7 * x + 11 * y) % 200; }

TEST_P(PartialStrip, RowsBelowTheImageAreThePreviousStripsOrZero) {
  const PartialCase c = GetParam();
  const int32_t strip = c.colour ? 16 : 8;
  const int32_t width = 23;
  const int32_t full_rows = c.height / strip * strip;
  const int32_t built_height = full_rows + strip;
  // Row y below the image repeats the row one strip up; before any strip, zeros.
  auto source_row = [&](int32_t y) { return y < c.height ? y : y - strip; };

  TestBitmap image, built;
  if (c.colour) {
    image = make_bgr(width, c.height, picture);
    built = make_bgr(width, built_height, [&](int32_t x, int32_t y) { return picture(x, source_row(y)); });
  } else {
    image = make_indexed(width, c.height, 8, grey_palette(8), grey_level);
    built = make_indexed(width, built_height, 8, grey_palette(8), [&](int32_t x, int32_t y) {
      return source_row(y) < 0 ? 0 : grey_level(x, source_row(y));  // level 0 is luma 0
    });
  }
  const Encoded short_one = encode(image);
  const Encoded hand_built = encode(built);
  ASSERT_TRUE(short_one.begun && hand_built.begun);
  EXPECT_EQ(short_one.bytes, with_frame_height(hand_built.bytes, static_cast<uint16_t>(c.height)));
}

// Colour cases keep an even number of rows in the last strip: a lone last
// row is subsampled on its own, which no full strip reproduces.
INSTANTIATE_TEST_SUITE_P(Cases, PartialStrip,
                         testing::Values(PartialCase{"grey5_zeros_below", false, 5},
                                         PartialCase{"grey13_rows_5_to_7_again", false, 13},
                                         PartialCase{"colour20_rows_4_to_15_again", true, 20},
                                         PartialCase{"colour40_rows_24_to_31_again", true, 40}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
