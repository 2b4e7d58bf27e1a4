// Every bit depth and palette kind, size and quality through the exported
// procedures, read back by libjpeg-turbo.
#include <gtest/gtest.h>

#include "tests/support/encode.h"
#include "tests/support/jpeg_decode.h"

using namespace testhost;

namespace {

struct KindInfo {
  const char* name;
  uint16_t bits;
  bool grey;
};

const KindInfo kinds[] = {{"grey1", 1, true},  {"colour1", 1, false}, {"grey4", 4, true}, {"colour4", 4, false},
                          {"grey8", 8, true},  {"colour8", 8, false}, {"bgr24", 24, false}};

struct Size {
  int32_t width, height;
};
const Size sizes[] = {{1, 1}, {1, 17}, {17, 5}, {20, 20}, {33, 31}, {100, 3}, {320, 240}};

// Colour cube palettes, 2 x 4 x 2 for 4 bits and 6 x 7 x 6 for 8 bits; the
// two colours of the 1-bit palette are dark blue and orange.
int levels(uint16_t bits, int channel) {
  static constexpr int cube4[3] = {2, 4, 2}, cube8[3] = {6, 7, 6};
  return bits == 4 ? cube4[channel] : cube8[channel];
}
std::vector<RGBQUAD> cube_palette(uint16_t bits) {
  if (bits == 1) return {RGBQUAD{90, 30, 20, 0}, RGBQUAD{40, 160, 250, 0}};
  std::vector<RGBQUAD> p;
  for (int r = 0; r < levels(bits, 0); ++r)
    for (int g = 0; g < levels(bits, 1); ++g)
      for (int b = 0; b < levels(bits, 2); ++b) {
        auto level = [&](int v, int channel) { return static_cast<uint8_t>(v * 255 / (levels(bits, channel) - 1)); };
        p.push_back(RGBQUAD{level(b, 2), level(g, 1), level(r, 0), 0});
      }
  return p;
}
int cube_index(uint16_t bits, Rgb c) {
  auto step = [&](uint8_t v, int channel) { return (v * (levels(bits, channel) - 1) + 127) / 255; };
  return (step(c.r, 0) * levels(bits, 1) + step(c.g, 1)) * levels(bits, 2) + step(c.b, 2);
}

TestBitmap test_image(const KindInfo& k, Size s) {
  auto photo = [s](int32_t x, int32_t y) { return photo_like(x, y, s.width, s.height); };
  auto luma = [&](int32_t x, int32_t y) {
    const Rgb c = photo(x, y);
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
  };
  if (k.bits == 24) return make_bgr(s.width, s.height, photo);
  if (k.grey) {
    return make_indexed(s.width, s.height, k.bits, grey_palette(k.bits),
                        [&](int32_t x, int32_t y) { return luma(x, y) >> (8 - k.bits); });
  }
  if (k.bits == 1) {
    return make_indexed(s.width, s.height, 1, cube_palette(1), [&](int32_t x, int32_t y) { return luma(x, y) > 128; });
  }
  return make_indexed(s.width, s.height, k.bits, cube_palette(k.bits),
                      [&](int32_t x, int32_t y) { return cube_index(k.bits, photo(x, y)); });
}

// PSNR in dB (luma for grey files, RGB otherwise), each bound about 0.5 dB
// below what this encoder measured; 60 stands for "exact or nearly". The
// small colour pictures score low because 2x2 chroma averaging and the
// zero padding below and right of the image cost more the fewer pixels
// there are. On the 24-bit pictures libjpeg-turbo's own encoder scores
// within 1 dB of this one, but for 1x1 and 1x17, where it pads by
// replicating the edge.
//                                    1x1  1x17  17x5 20x20 33x31 100x3 320x240
constexpr double bound_q75[7][7] = {{60.0, 33.4, 33.0, 33.7, 36.4, 35.0, 37.0},   // grey1
                                    {15.2, 19.4, 17.6, 22.0, 23.3, 16.0, 24.8},   // colour1
                                    {23.5, 30.7, 28.6, 32.0, 34.1, 34.0, 36.5},   // grey4
                                    {38.4, 18.6, 14.0, 18.2, 20.8, 13.7, 26.0},   // colour4
                                    {25.3, 32.1, 29.0, 34.0, 35.9, 34.2, 37.0},   // grey8
                                    {14.7, 19.3, 17.1, 22.0, 23.6, 15.5, 29.1},   // colour8
                                    {13.6, 20.5, 18.4, 23.3, 25.6, 16.6, 30.2}};  // bgr24
constexpr double bound_q100[7][7] = {{60.0, 47.3, 51.0, 49.3, 49.3, 50.4, 49.7},   // grey1
                                     {44.6, 21.5, 18.6, 24.0, 25.5, 16.3, 26.1},   // colour1
                                     {60.0, 48.1, 47.2, 47.4, 47.3, 47.5, 47.5},   // grey4
                                     {52.4, 32.0, 14.1, 19.0, 21.5, 13.9, 27.2},   // colour4
                                     {60.0, 48.1, 46.6, 46.9, 47.4, 47.1, 47.4},   // grey8
                                     {43.3, 28.3, 17.7, 23.7, 25.5, 15.7, 31.9},   // colour8
                                     {52.4, 30.0, 19.0, 25.7, 27.8, 16.8, 33.2}};  // bgr24

using MatrixCase = std::tuple<size_t, size_t, int>;  // kind, size, quality

class DecodeMatrix : public testing::TestWithParam<MatrixCase> {
 protected:
  void SetUp() override { register_host(); }
};

TEST_P(DecodeMatrix, DecodesCleanlyAndClose) {
  const auto [kind_index, size_index, quality] = GetParam();
  const KindInfo& kind = kinds[kind_index];
  const Size size = sizes[size_index];
  const TestBitmap bitmap = test_image(kind, size);
  const Encoded e = encode(bitmap, at_quality(std::to_string(quality)));
  ASSERT_TRUE(e.begun);
  EXPECT_EQ(e.file_size, e.bytes.size());
  const Decoded d = decode_jpeg(e.bytes);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.warnings, 0);
  EXPECT_EQ(d.width, size.width);
  EXPECT_EQ(d.height, size.height);
  EXPECT_EQ(d.components, kind.grey ? 1 : 3);
  if (quality == 75) {
    EXPECT_GT(psnr(bitmap, d), bound_q75[kind_index][size_index]);
  } else if (quality == 100) {
    EXPECT_GT(psnr(bitmap, d), bound_q100[kind_index][size_index]);
  }
}

std::string case_name(const testing::TestParamInfo<MatrixCase>& test) {
  const auto& [k, s, q] = test.param;
  return std::string(kinds[k].name) + "_" + std::to_string(sizes[s].width) + "x" +
         std::to_string(sizes[s].height) + "_q" + std::to_string(q);
}

INSTANTIATE_TEST_SUITE_P(All, DecodeMatrix,
                         testing::Combine(testing::Range(size_t{0}, std::size(kinds)),
                                          testing::Range(size_t{0}, std::size(sizes)),
                                          testing::Values(1, 50, 75, 100)),
                         case_name);

}  // namespace
