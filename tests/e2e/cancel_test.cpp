// After the host cancels a block (215) the job stays usable: it can take
// the rest of the rows, from the cancelled one on, and give the file of an
// uncancelled job.
#include <gtest/gtest.h>

#include "tests/e2e/cancel_fixture.h"
#include "tests/support/encode.h"

using namespace e2e_test;

namespace {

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

INSTANTIATE_TEST_SUITE_P(Cases, Cancel, cancel_cases(), cancel_name);

}  // namespace
