// The header and the trailer as the host receives them: where the coded
// data begins, the densities, the trailer's writes and the file size.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/stream/header_fields.h"

using namespace testhost;
using namespace stream_test;

// A uniform picture at quality 1 quantises every coefficient to 0, so its
// coded data is known from the Huffman tables alone: DC difference 0 and
// end-of-block for each block.
struct EntropyCase {
  const char* name;
  bool colour;
  int32_t width, height;
  size_t entropy_start;
  Bytes entropy;
};
void PrintTo(const EntropyCase& c, std::ostream* os) { *os << c.name; }

class EntropyStart : public testing::TestWithParam<EntropyCase> {};

TEST_P(EntropyStart, CodedDataFollowsTheHeader) {
  const EntropyCase& c = GetParam();
  const TestBitmap b = c.colour ? colour_bitmap(c.width, c.height) : grey_bitmap(c.width, c.height);
  const Encoded s = whole_job(b, "1");
  ASSERT_EQ(s.bytes.size(), c.entropy_start + c.entropy.size() + 4);
  EXPECT_EQ(s.bytes[c.entropy_start - 10 - (c.colour ? 4 : 0)], 0xFF) << "SOS marker";
  EXPECT_EQ(Bytes(s.bytes.begin() + static_cast<ptrdiff_t>(c.entropy_start), s.bytes.end() - 4), c.entropy);
  EXPECT_EQ(Bytes(s.bytes.end() - 4, s.bytes.end()), trailer);
  EXPECT_EQ(s.file_size, s.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, EntropyStart,
    testing::Values(
        // 00 1010 and two pending 0-bits.
        EntropyCase{"grey", false, 8, 8, 328, {0x28}},
        // Four luminance blocks of 00 1010, then 00 00 for Cb and for Cr:
        // 32 bits that end on a byte boundary, so one empty byte follows.
        EntropyCase{"colour", true, 16, 16, 623, {0x28, 0xA2, 0x8A, 0x00, 0x00}}),
    [](const testing::TestParamInfo<EntropyCase>& p) { return std::string(p.param.name); });

struct DensityCase {
  int32_t pels_per_metre;
  Bytes field;
};
void PrintTo(const DensityCase& c, std::ostream* os) { *os << c.pels_per_metre << " pels per metre"; }

class Density : public testing::TestWithParam<DensityCase> {};

TEST_P(Density, PixelsPerMetreBecomeDotsPerInch) {
  const DensityCase& c = GetParam();
  TestBitmap b = grey_bitmap(8, 8);
  b.x_ppm = c.pels_per_metre;
  b.y_ppm = 0;
  const Encoded horizontal = header_and_trailer(b);
  expect_fields(horizontal.bytes, {{13, {0x01}, "unit"}, {14, c.field, "horizontal"}, {16, {0, 0}, "vertical"}});
  b.x_ppm = 0;
  b.y_ppm = c.pels_per_metre;
  const Encoded vertical = header_and_trailer(b);
  expect_fields(vertical.bytes, {{13, {0x01}, "unit"}, {14, {0, 0}, "horizontal"}, {16, c.field, "vertical"}});
}

// Products by 0.025400050800101603: 0.4826 -> 0, 0.5080 -> 1, 72.009 -> 72,
// 300.0000 -> 300, -72.009 -> -72 (low 16 bits FF B8), -0.508 -> 0,
// 66040.13 -> 66040 (low 16 bits 01 F8).
INSTANTIATE_TEST_SUITE_P(Cases, Density,
                         testing::Values(DensityCase{0, {0x00, 0x00}}, DensityCase{19, {0x00, 0x00}},
                                         DensityCase{20, {0x00, 0x01}}, DensityCase{2835, {0x00, 0x48}},
                                         DensityCase{11811, {0x01, 0x2C}}, DensityCase{-2835, {0xFF, 0xB8}},
                                         DensityCase{-20, {0x00, 0x00}},
                                         DensityCase{2600000, {0x01, 0xF8}}));

TEST(Trailer, FileSizeCountsEveryByteOfTheOutput) {
  const TestBitmap b = make_bgr(40, 33, [](int32_t x, int32_t y) { return photo_like(x, y, 40, 33); });
  const Encoded s = whole_job(b, "75");
  ASSERT_GT(s.bytes.size(), 623u + 4u);
  EXPECT_EQ(Bytes(s.bytes.end() - 4, s.bytes.end()), trailer);
  EXPECT_EQ(s.file_size, s.bytes.size());
  EXPECT_EQ(s.write_sizes.end()[-1], 2u);
  EXPECT_EQ(s.write_sizes.end()[-2], 2u);
}
