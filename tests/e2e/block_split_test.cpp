// The same image delivered in blocks of any sizes, top first, with the same
// progress record on every call: the same bytes and the same progress calls,
// in both arithmetics (whose fast forms subsample chroma as row pairs come in).
#include <gtest/gtest.h>

#include "tests/support/encode.h"

using namespace testhost;

namespace {

// A function pointer rather than a bitmap, so the picture is built when the test runs, not when
// the cases are registered.
struct SplitImage {
  const char* name;
  TestBitmap (*make)();
};

// Neither 45 nor 53 is a multiple of 8, so the right and bottom edges always fall inside a block.
TestBitmap colour() { return make_bgr(45, 53, [](int32_t x, int32_t y) { return photo_like(x, y, 45, 53); }); }
TestBitmap grey() {
  return make_indexed(45, 53, 8, grey_palette(8), [](int32_t x, int32_t y) { return photo_like(x, y, 45, 53).g; });
}
TestBitmap palette4() {
  // Patches 3 wide and 4 high; the modulo keeps the index within the 16 palette entries, e.g. (44,
  // 52) gives (14 + 13) % 16 = 11.
  return make_indexed(45, 53, 4, colour_palette(4, 5), [](int32_t x, int32_t y) { return (x / 3 + y / 4) % 16; });
}

struct Split {
  const char* name;
  std::vector<uint32_t> (*blocks)(int32_t height);
};

// Parentheses select the count-and-value constructor: height entries of 1, not a list of two
// numbers.
std::vector<uint32_t> one_row_each(int32_t height) { return std::vector<uint32_t>(static_cast<size_t>(height), 1); }
std::vector<uint32_t> random_a(int32_t height) { return random_blocks(height, 1); }
std::vector<uint32_t> random_b(int32_t height) { return random_blocks(height, 2); }
// Empty calls between the blocks change nothing.
std::vector<uint32_t> random_with_empty_calls(int32_t height) {
  // The leading zero puts an empty call before the first row too: blocks 20, 33 become 0, 20, 0,
  // 33, 0.
  std::vector<uint32_t> blocks{0};
  for (uint32_t n : random_blocks(height, 3)) blocks.insert(blocks.end(), {n, 0});
  return blocks;
}

class BlockSplit : public testing::TestWithParam<std::tuple<SplitImage, Split>> {
 protected:
  void SetUp() override { register_host(); }
};

TEST_P(BlockSplit, GivesTheBytesAndProgressOfOneBlock) {
  const auto [image, split] = GetParam();
  const TestBitmap bitmap = image.make();
  // A report every third row or so, at an interval that is not a multiple of the stride.
  const int32_t total = bitmap.stride() * bitmap.height;
  for (const char* quality : {"75", "75 precise"}) {
    SCOPED_TRACE(quality);
    ProgressRecorder whole_progress, split_progress;
    EncodeOptions options = at_quality(quality);
    options.progress = whole_progress.record(total, 3 * bitmap.stride() - 7);
    const Encoded whole = encode(bitmap, options);
    options.blocks = split.blocks(bitmap.height);
    options.progress = split_progress.record(total, 3 * bitmap.stride() - 7);
    const Encoded parts = encode(bitmap, options);
    ASSERT_TRUE(whole.begun && parts.begun);
    ASSERT_GT(whole_progress.percents.size(), 10u);
    EXPECT_EQ(parts.bytes, whole.bytes);
    EXPECT_EQ(split_progress.percents, whole_progress.percents);
    EXPECT_EQ(parts.progress.bytes_reported, whole.progress.bytes_reported);
    EXPECT_EQ(parts.progress.bytes_pending, whole.progress.bytes_pending);
    for (int32_t result : parts.block_results) EXPECT_EQ(result, XDL_BLOCK_OK);
  }
}

// Joined with an underscore because googletest accepts only letters, digits and underscores here;
// the pair keeps each name unique, as in colour_random_a.
std::string case_name(const testing::TestParamInfo<std::tuple<SplitImage, Split>>& test) {
  return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
}

INSTANTIATE_TEST_SUITE_P(Splits, BlockSplit,
                         testing::Combine(testing::Values(SplitImage{"colour", colour}, SplitImage{"grey", grey},
                                                          SplitImage{"palette4", palette4}),
                                          testing::Values(Split{"one_row_each", one_row_each},
                                                          Split{"random_a", random_a}, Split{"random_b", random_b},
                                                          Split{"random_with_empty_calls", random_with_empty_calls})),
                         case_name);

}  // namespace
