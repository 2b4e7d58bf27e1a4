// Rows delivered past the image height are taken and counted for progress,
// but not coded: the stream stays the one the frame header announces.
#include <gtest/gtest.h>

#include "tests/support/encode.h"
#include "tests/support/jpeg_decode.h"
#include "tests/support/open_job.h"

using namespace testhost;

namespace {

struct ExtraRowsCase {
  const char* name;
  uint16_t bits;
  int32_t height;
};

class ExtraRows : public testing::TestWithParam<ExtraRowsCase> {
 protected:
  void SetUp() override { register_host(); }
};

TestBitmap picture(uint16_t bits, int32_t height) {
  auto colour = [](int32_t x, int32_t y) { return photo_like(x, y, 30, 21); };
  if (bits == 24) return make_bgr(30, height, colour);
  return make_indexed(30, height, bits, grey_palette(bits), [&](int32_t x, int32_t y) {
    return (colour(x, y).g >> (8 - bits)) & ((1 << bits) - 1);
  });
}

TEST_P(ExtraRows, AreDropped) {
  const ExtraRowsCase c = GetParam();
  const TestBitmap image = picture(c.bits, c.height);
  const TestBitmap longer = picture(c.bits, c.height + 5);  // the same rows from the top, then five more
  const Encoded exact = encode(image);

  OpenJob job(image.info());  // the header says c.height
  ProgressRecorder recorder;
  XDLPROGRESS progress = recorder.record(longer.stride() * longer.height, -1);  // every row reports
  EXPECT_EQ(job.write_rows(longer, 0, static_cast<uint32_t>(longer.height), &progress), XDL_BLOCK_OK);
  const std::vector<uint8_t> bytes = job.end();

  EXPECT_EQ(bytes, exact.bytes);
  EXPECT_EQ(recorder.percents.size(), static_cast<size_t>(longer.height));
  EXPECT_EQ(progress.bytes_reported, longer.stride() * longer.height);
  const Decoded d = decode_jpeg(bytes);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.warnings, 0);
  EXPECT_EQ(d.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtraRows,
                         testing::Values(ExtraRowsCase{"colour_partial_strip", 24, 21},
                                         ExtraRowsCase{"colour_whole_strips", 24, 16},
                                         ExtraRowsCase{"grey_partial_strip", 8, 5},
                                         ExtraRowsCase{"grey_whole_strips", 4, 16}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
