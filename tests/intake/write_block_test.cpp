// KVXDLwrite_block's row loop: progress counts, reports, cancellation and
// the empty call.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/open_job.h"

using namespace testhost;

namespace {

// 8-bit greyscale, 100 pixels wide: a stride of 100. Row y is all level
// 10 + 20y, whose luma is one less.
TestBitmap stride_hundred(int32_t height) {
  // Row 12 would be level 250, the last to fit a byte, so heights up to 13 are usable.
  return make_indexed(100, height, 8, grey_palette(8), [](int32_t, int32_t y) { return 10 + 20 * y; });
}

class WriteBlock : public testing::Test {
 protected:
  void SetUp() override {
    register_host();
    reset();
  }
};

struct Counts {
  int32_t pending, reported;
};

TEST_F(WriteBlock, ReportsWhenPendingPassesTheInterval) {
  const TestBitmap bitmap = stride_hundred(8);
  OpenJob job(bitmap);
  ProgressRecorder recorder;
  XDLPROGRESS progress = recorder.record(1000, 250);
  // Each row adds its 100 bytes to pending. The third brings it to 300, past 250, so the 300 move
  // to reported, pending starts again at 0, and 300 of 1000 is reported as 30 percent.
  const Counts after_row[] = {{100, 0}, {200, 0}, {0, 300}, {100, 300}, {200, 300}, {0, 600}};
  for (int32_t row = 0; row < 6; ++row) {
    ASSERT_EQ(job.write_rows(bitmap, row, 1, &progress), XDL_BLOCK_OK);
    EXPECT_EQ(progress.bytes_pending, after_row[row].pending) << "row " << row;
    EXPECT_EQ(progress.bytes_reported, after_row[row].reported) << "row " << row;
  }
  EXPECT_EQ(recorder.percents, (std::vector<int32_t>{30, 60}));
  EXPECT_EQ(recorder.zeros, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(progress.bytes_total, 1000);
  EXPECT_EQ(progress.report_interval, 250);
}

// The cancelling row is not converted; the five before it are, in order.
void expect_cancelled_at_sixth_row(const OpenJob& job, const XDLPROGRESS& progress,
                                   const ProgressRecorder& recorder) {
  EXPECT_EQ(recorder.percents, (std::vector<int32_t>{30, 60}));
  // The second report had already raised this count to 600 when the procedure cancelled, but
  // pending is cleared only once the job may go on, so its 300 stay.
  EXPECT_EQ(progress.bytes_reported, 600);
  EXPECT_EQ(progress.bytes_pending, 300);
  EXPECT_EQ(job.record().rows_in_strip, 5);
  const std::vector<uint8_t> plane = job.buffer(&JPGSTATE::plane_y, 8 * 100);
  for (int32_t row = 0; row < 8; ++row) {
    // Row 4 is level 90 and luma 89; row 5, the cancelling one, must have left its 100 bytes at
    // zero.
    const auto luma = static_cast<uint8_t>(row < 5 ? 9 + 20 * row : 0);  // zero-filled beyond
    EXPECT_EQ(std::count(plane.begin() + 100 * row, plane.begin() + 100 * (row + 1), luma), 100)
        << "plane row " << row;
  }
}

TEST_F(WriteBlock, CancelInRowByRowCalls) {
  const TestBitmap bitmap = stride_hundred(8);
  OpenJob job(bitmap);
  ProgressRecorder recorder;
  // Reports fall due at the third and sixth rows, so the second call comes while row 5 is being
  // taken.
  recorder.cancel_at_call = 2;
  XDLPROGRESS progress = recorder.record(1000, 250);
  for (int32_t row = 0; row < 5; ++row) ASSERT_EQ(job.write_rows(bitmap, row, 1, &progress), XDL_BLOCK_OK);
  EXPECT_EQ(job.write_rows(bitmap, 5, 1, &progress), XDL_BLOCK_CANCELLED);
  expect_cancelled_at_sixth_row(job, progress, recorder);
}

TEST_F(WriteBlock, CancelInsideOneBlock) {
  const TestBitmap bitmap = stride_hundred(8);
  OpenJob job(bitmap);
  ProgressRecorder recorder;
  recorder.cancel_at_call = 2;
  XDLPROGRESS progress = recorder.record(1000, 250);
  // One call offers all eight rows; the loop must stop inside it at the same row, leave rows 6 and
  // 7 untaken and end with the same counts as the row by row calls.
  EXPECT_EQ(job.write_rows(bitmap, 0, 8, &progress), XDL_BLOCK_CANCELLED);
  expect_cancelled_at_sixth_row(job, progress, recorder);
}

TEST_F(WriteBlock, NoProgressProcedureStillCountsAndNeverCancels) {
  const TestBitmap bitmap = stride_hundred(10);
  OpenJob job(bitmap);
  // Zeroing leaves the procedure null; the interval and total set below still drive the counting.
  XDLPROGRESS progress{};
  progress.report_interval = 250;
  progress.bytes_total = 1000;
  for (int32_t row = 0; row < 10; ++row) ASSERT_EQ(job.write_rows(bitmap, row, 1, &progress), XDL_BLOCK_OK);
  EXPECT_EQ(progress.bytes_reported, 900);  // reported at rows 3, 6 and 9
  EXPECT_EQ(progress.bytes_pending, 100);
  // Ten rows are one full strip of eight, coded and emptied, plus two.
  EXPECT_EQ(job.record().rows_in_strip, 2);
}

TEST_F(WriteBlock, ZeroTotalReportsZeroPercent) {
  const TestBitmap bitmap = stride_hundred(6);
  OpenJob job(bitmap);
  ProgressRecorder recorder;
  // With an interval of 0 each 100-byte row is due for a report, and with a total of 0 there is
  // nothing to divide by, so six zeros are expected.
  XDLPROGRESS progress = recorder.record(0, 0);
  EXPECT_EQ(job.write_rows(bitmap, 0, 6, &progress), XDL_BLOCK_OK);
  EXPECT_EQ(recorder.percents, std::vector<int32_t>(6, 0));
  EXPECT_EQ(progress.bytes_reported, 600);
}

TEST_F(WriteBlock, EmptyCallTouchesNothing) {
  const TestBitmap bitmap = stride_hundred(9);
  OpenJob job(bitmap);
  ProgressRecorder recorder;
  // At -1 even a pending count of 0 would pass the interval, so an empty call that got as far as
  // the check would be seen.
  XDLPROGRESS progress = recorder.record(900, -1);  // any row reports
  ASSERT_EQ(job.write_rows(bitmap, 0, 8, &progress), XDL_BLOCK_OK);  // one strip coded
  const uint32_t coded = job.record().out_len;
  ASSERT_GT(coded, 0u);  // so the next row's flush writes
  const XDLPROGRESS before = progress;
  const size_t calls = call_log().size();

  EXPECT_EQ(job.write_rows(bitmap, 8, 0, &progress), XDL_BLOCK_OK);
  EXPECT_EQ(call_log().size(), calls);
  EXPECT_EQ(progress.bytes_pending, before.bytes_pending);
  EXPECT_EQ(progress.bytes_reported, before.bytes_reported);
  EXPECT_EQ(job.record().rows_in_strip, 0);

  // The same row delivered for real writes and reports.
  EXPECT_EQ(job.write_rows(bitmap, 8, 1, &progress), XDL_BLOCK_OK);
  // The coded strip is written out before the row is reported; 800 + 100 of 900 bytes make the 100
  // percent.
  const std::vector<std::string> after(call_log().begin() + static_cast<ptrdiff_t>(calls), call_log().end());
  EXPECT_EQ(after, (std::vector<std::string>{"write " + std::to_string(coded), "progress 100"}));
}

}  // namespace
