// After the host cancels a block (215) the job can end at once and leave a
// file that reads back, its coded strips as good as in a whole file.
#include <gtest/gtest.h>

#include "tests/e2e/cancel_fixture.h"
#include "tests/support/jpeg_decode.h"

using namespace e2e_test;

namespace {

class CancelThenEnd : public Cancel {};

TEST_P(CancelThenEnd, EndingAtOnceLeavesADecodableFile) {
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

INSTANTIATE_TEST_SUITE_P(Cases, CancelThenEnd, cancel_cases(), cancel_name);

}  // namespace
