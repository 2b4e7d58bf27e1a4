// The hand-over every reader makes to the plug-in: blocks from the top of
// the image down, each with its bottom row lowest in memory, whatever order
// the file stores its rows in; and the bitmap description beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/readers/open_image.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/image_files.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

struct Stored {
  const char* name;
  std::function<Bytes(const Picture&)> make;
};

const Stored stored[] = {
    {"bmp_bottom_up", [](const Picture& p) { return bmp_file(p, {}); }},
    {"bmp_top_down", [](const Picture& p) { return bmp_file(p, {.top_down = true}); }},
    {"bmp32_top_down", [](const Picture& p) { return bmp_file(p, {.bits = 32, .top_down = true}); }},
    {"ppm", [](const Picture& p) { return pnm_file(p, false); }},
    {"png", [](const Picture& p) { return png_file(p, {}); }},
    {"png_interlaced", [](const Picture& p) { return png_file(p, {PngKind::rgb, 8, true}); }},
};

class BlockOrder : public ::testing::TestWithParam<Stored> {};

TEST_P(BlockOrder, BlocksComeTopFirstWithTheirBottomRowLowest) {
  const Picture picture = photo(5, 7);
  kvhost::MemorySource source(GetParam().make(picture), "test");
  auto reader = kvhost::open_image(source);
  ASSERT_EQ(reader->format().bits, 24);
  int top = 0;
  for (uint32_t expected_count : {3u, 3u, 1u}) {
    const kvhost::BlockView block = reader->next_block(3);
    ASSERT_EQ(block.count, expected_count);
    ASSERT_EQ(block.stride, 16);
    for (uint32_t i = 0; i < block.count; ++i, ++top) {
      // The line highest in memory is the block's top row.
      const uint8_t* row = block.rows + (block.count - 1 - i) * 16u;
      for (int x = 0; x < 5; ++x) {
        const Rgb c = picture.at(x, top);
        ASSERT_EQ((std::vector<int>{row[3 * x], row[3 * x + 1], row[3 * x + 2]}), (std::vector<int>{c.b, c.g, c.r}))
            << "row " << top << ", column " << x;
      }
    }
  }
  EXPECT_EQ(reader->next_block(3).count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Readers, BlockOrder, ::testing::ValuesIn(stored), ParamName());

TEST(BitmapInfo, DescribesAnUncompressedBottomUpBitmapWithItsPalette) {
  const Picture picture = indexed(9, 4, 4);
  kvhost::MemorySource source(bmp_file(picture, {.bits = 4, .top_down = true}), "test.bmp");
  auto reader = kvhost::open_image(source);
  const std::vector<uint8_t> info = reader->bitmap_info();
  ASSERT_EQ(info.size(), 40u + 16u * 4u);
  BITMAPINFOHEADER header;
  std::memcpy(&header, info.data(), sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 9);
  EXPECT_EQ(header.biHeight, 4);  // positive: the blocks are bottom-up
  EXPECT_EQ(header.biBitCount, 4);
  EXPECT_EQ(header.biCompression, BI_RGB);
  EXPECT_EQ(info[40 + 4 * 3 + 2], picture.palette[3].r);  // RGBQUAD: blue, green, red
}

}  // namespace
}  // namespace hosttest
