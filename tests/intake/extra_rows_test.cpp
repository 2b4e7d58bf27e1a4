// Rows delivered past the image height are taken and counted for progress,
// but not coded: the stream stays the one the frame header announces.
#include <gtest/gtest.h>

#include "tests/intake/extra_rows_cases.h"
#include "tests/support/encode.h"
#include "tests/support/open_job.h"

using namespace testhost;
using namespace intake_test;

namespace {

class ExtraRows : public testing::TestWithParam<ExtraRowsCase> {
 protected:
  void SetUp() override { register_host(); }
};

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
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtraRows, extra_rows_cases(), extra_rows_name);

}  // namespace
