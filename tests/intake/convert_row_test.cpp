// convert_row: the pixel formats, how many source bytes a row takes, and
// that exactly `width` samples land in each plane in use.
#include <gtest/gtest.h>

#include "tests/intake/conversion_job.h"

using namespace intake_test;

namespace {

// Samples j of a plane row, then the guard bytes untouched.
void expect_row(const std::vector<uint8_t>& plane, const std::vector<uint8_t>& expected) {
  std::vector<uint8_t> whole = expected;
  whole.resize(plane.size(), guard_value);
  EXPECT_EQ(plane, whole);
}

const RGBQUAD black = quad(0, 0, 0);
const RGBQUAD white = quad(255, 255, 255);

// Source rows are vectors of exactly the bytes a row may read: under
// AddressSanitizer, reading one more fails the test.
TEST(ConvertRow, OneBitRowOfTenReadsTwoBytes) {
  auto job = conversion_job(10, 1, 1, {black, white});
  PlaneRows out(10);
  out.convert(*job, {0xA0, 0x7F});  // pixels 8, 9 are bits 7, 6; bits 5..0 are beyond the row
  expect_row(out.y, {254, 0, 254, 0, 0, 0, 0, 0, 0, 254});
}

TEST(ConvertRow, FourBitRowOfFiveReadsThreeBytes) {
  std::vector<RGBQUAD> palette(16, quad(9, 9, 9));
  palette[1] = quad(255, 0, 0);
  palette[2] = quad(0, 255, 0);
  palette[3] = quad(0, 0, 255);
  palette[4] = quad(255, 255, 0);
  palette[5] = white;
  auto job = conversion_job(5, 4, 3, palette);
  PlaneRows out(5);
  out.convert(*job, {0x12, 0x34, 0x5F});  // the low nibble of the last byte is unused
  expect_row(out.y, {76, 149, 29, 225, 254});
  expect_row(out.cb, {84, 43, 255, 0, 128});
  expect_row(out.cr, {255, 21, 107, 148, 128});
}

TEST(ConvertRow, BgrBytesOfRedAreRed) {
  auto job = conversion_job(1, 24, 3);
  PlaneRows out(1);
  out.convert(*job, {0x00, 0x00, 0xFF});
  expect_row(out.y, {76});
  expect_row(out.cb, {84});
  expect_row(out.cr, {255});
}

struct Format {
  int bits;
  uint16_t components;
};

std::vector<RGBQUAD> white_palette(int bits) {
  return std::vector<RGBQUAD>(bits > 8 ? 0 : size_t{1} << bits, white);
}

size_t row_bytes(int bits, int32_t width) { return (static_cast<size_t>(bits) * width + 7) / 8; }

class ConvertRowWidth : public testing::TestWithParam<std::tuple<Format, int32_t>> {};

// A white row: every sample written is 254 or 128, neither the guard value.
TEST_P(ConvertRowWidth, WritesExactlyWidthSamples) {
  const auto [format, width] = GetParam();
  auto job = conversion_job(width, format.bits, format.components, white_palette(format.bits));
  PlaneRows out(width);
  out.convert(*job, std::vector<uint8_t>(row_bytes(format.bits, width), 0xFF));
  const auto n = static_cast<size_t>(width);
  expect_row(out.y, std::vector<uint8_t>(n, 254));
  const std::vector<uint8_t> chroma = format.components == 3 ? std::vector<uint8_t>(n, 128) : std::vector<uint8_t>{};
  expect_row(out.cb, chroma);
  expect_row(out.cr, chroma);
}

const Format formats[] = {{1, 1}, {1, 3}, {4, 1}, {4, 3}, {8, 1}, {8, 3}, {24, 3}};

INSTANTIATE_TEST_SUITE_P(Formats, ConvertRowWidth,
                         testing::Combine(testing::ValuesIn(formats),
                                          testing::Values(1, 2, 3, 7, 8, 9, 15, 17)),
                         [](const auto& test) {
                           const Format f = std::get<0>(test.param);
                           return std::to_string(f.bits) + "bit_" + std::to_string(f.components) +
                                  "comp_width" + std::to_string(std::get<1>(test.param));
                         });

class ConvertRowNoWidth : public testing::TestWithParam<std::tuple<Format, int32_t>> {};

TEST_P(ConvertRowNoWidth, WritesNothing) {
  const auto [format, width] = GetParam();
  auto job = conversion_job(width, format.bits, format.components, white_palette(format.bits));
  PlaneRows out(0);
  out.convert(*job, {});
  expect_row(out.y, {});
  expect_row(out.cb, {});
  expect_row(out.cr, {});
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertRowNoWidth,
                         testing::Combine(testing::ValuesIn(formats), testing::Values(0, -1)),
                         [](const auto& test) {
                           const Format f = std::get<0>(test.param);
                           return std::to_string(f.bits) + "bit_" + std::to_string(f.components) +
                                  "comp_width" + (std::get<1>(test.param) == 0 ? "0" : "minus1");
                         });

}  // namespace
