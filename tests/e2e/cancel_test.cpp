// After the host cancels a block (215) the job stays usable: it can take
// the rest of the rows, from the cancelled one on, or end at once.
#include <gtest/gtest.h>


#include "tests/support/encode.h"
#include "tests/support/jpeg_decode.h"
#include "tests/support/open_job.h"

using namespace testhost;

namespace {

struct CancelCase {
  const char* name;
  bool colour;
  int rows_per_report;  // the interval makes every this many rows report
  int cancel_at_call;
};

TestBitmap picture(bool colour) {
  auto photo = [](int32_t x, int32_t y) { return photo_like(x, y, 37, 50); };
  if (colour) return make_bgr(37, 50, photo);
  return make_indexed(37, 50, 8, grey_palette(8), [&](int32_t x, int32_t y) { return photo(x, y).g; });
}

// The top rows of a bitmap, as a bitmap of their own.
TestBitmap top_rows(const TestBitmap& bitmap, int32_t rows) {
  TestBitmap top = bitmap;
  top.height = rows;
  top.pixels.erase(top.pixels.begin(), top.pixels.end() - static_cast<ptrdiff_t>(rows) * bitmap.stride());
  return top;
}

class Cancel : public testing::TestWithParam<CancelCase> {
 protected:
  void SetUp() override { register_host(); }

  // Delivers the whole image in one block, which the host cancels. Returns
  // the row that was refused.
  int32_t cancel(OpenJob& job, const TestBitmap& bitmap, ProgressRecorder& recorder, XDLPROGRESS& progress) {
    const CancelCase c = GetParam();
    recorder.cancel_at_call = c.cancel_at_call;
    progress = recorder.record(bitmap.stride() * bitmap.height, c.rows_per_report * bitmap.stride() - 1);
    EXPECT_EQ(job.write_rows(bitmap, 0, static_cast<uint32_t>(bitmap.height), &progress), XDL_BLOCK_CANCELLED);
    const int32_t refused = c.rows_per_report * c.cancel_at_call - 1;
    EXPECT_EQ(job.record().rows_in_strip, refused % (c.colour ? 16 : 8));
    return refused;
  }
};

TEST_P(Cancel, GoingOnFromTheRefusedRowGivesTheUncancelledFile) {
  const TestBitmap bitmap = picture(GetParam().colour);
  OpenJob job(bitmap);
  ProgressRecorder recorder;
  XDLPROGRESS progress;
  const int32_t refused = cancel(job, bitmap, recorder, progress);
  EXPECT_EQ(job.write_rows(bitmap, refused, static_cast<uint32_t>(bitmap.height - refused), &progress),
            XDL_BLOCK_OK);
  EXPECT_EQ(job.end(), encode(bitmap).bytes);
}

TEST_P(Cancel, EndingAtOnceLeavesADecodableFile) {
  const CancelCase c = GetParam();
  const TestBitmap bitmap = picture(c.colour);
  OpenJob job(bitmap);
  ProgressRecorder recorder;
  XDLPROGRESS progress;
  const int32_t refused = cancel(job, bitmap, recorder, progress);
  const Decoded d = decode_jpeg(job.end());
  // The scan ends early, which the decoder may warn about; the file still reads.
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, bitmap.width);
  EXPECT_EQ(d.height, bitmap.height);
  EXPECT_EQ(d.components, c.colour ? 3 : 1);
  const int32_t strip = c.colour ? 16 : 8;
  const int32_t coded_rows = refused / strip * strip;
  // The strips coded before the cancel read back as well as in a whole file
  // (measured 26.4 dB colour, 34.4 and 39.9 dB grey).
  if (coded_rows > 0) {
    EXPECT_GT(psnr(top_rows(bitmap, coded_rows), d), c.colour ? 25.5 : 33.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Cancel,
                         testing::Values(CancelCase{"colour_first_row", true, 1, 1},
                                         CancelCase{"colour_last_row_of_a_strip", true, 4, 8},
                                         CancelCase{"colour_mid_strip", true, 3, 7},
                                         CancelCase{"grey_last_row_of_a_strip", false, 2, 8},
                                         CancelCase{"grey_mid_strip", false, 3, 7}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
