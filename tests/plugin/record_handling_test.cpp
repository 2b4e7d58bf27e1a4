// The memory behind a job record, with the native stand-in's counters and
// relocation mode: each buffer at its size, and no lock or address kept
// across calls.
#include <gtest/gtest.h>

#include "platform/fault_control.h"
#include "tests/plugin/begin_call.h"
#include "tests/plugin/record_cases.h"

using namespace testhost;
using namespace plugin_test;

namespace {

class JobRecordMemory : public testing::TestWithParam<RecordCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvp_relocation()) << "job tests run with relocation on";
    register_host();
    reset();
  }
};

}  // namespace

TEST_P(JobRecordMemory, TheRecordAndEachBufferAtItsSize) {
  const RecordCase& c = GetParam();
  std::vector<uint8_t> info = plugin_test::bitmap_info(c.width, 37, c.bits, c.palette);
  reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biClrUsed = c.clr_used;
  const uint64_t bytes_before = kvp_memory().live_bytes;
  BeginCall call;
  ASSERT_NE(call.begin(info), nullptr);
  EXPECT_EQ(kvp_memory().live_bytes - bytes_before,
            sizeof(JPGSTATE) + c.out_size + c.plane_block + c.strip_y_block + c.strip_cb_block);
  call.end();
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, JobRecordMemory, record_cases(), record_case_name);

// Relocation mode moves an unlocked block at its next lock, so an export
// that left the record locked, or an address kept from an earlier call,
// shows up here.
class RecordHandling : public testing::Test {
 protected:
  void SetUp() override {
    register_host();
    reset();
  }
  static void expect_unlocked_and_movable(XDLJOB job) {
    const uint64_t moves = kvp_memory().relocations;
    const void* first = GlobalLock(job);
    EXPECT_FALSE(GlobalUnlock(job)) << "the export left a lock on the record";
    const void* second = GlobalLock(job);
    GlobalUnlock(job);
    EXPECT_NE(first, second);
    EXPECT_EQ(kvp_memory().relocations, moves + 2);
  }
};

TEST_F(RecordHandling, EveryExportLeavesTheRecordUnlocked) {
  const TestBitmap b = make_bgr(24, 20, [](int32_t x, int32_t y) { return photo_like(x, y, 24, 20); });
  BeginCall call;
  ASSERT_NE(call.begin(b), nullptr);
  expect_unlocked_and_movable(call.job);

  XDLPROGRESS progress{};
  EXPECT_EQ(KVXDLwrite_block(call.job, 10, b.stride(), b.row_from_top(9), &progress), 1);
  expect_unlocked_and_movable(call.job);

  ProgressRecorder recorder;
  recorder.cancel_at_call = 1;
  XDLPROGRESS cancelling = recorder.record(b.stride() * b.height, 0);
  EXPECT_EQ(KVXDLwrite_block(call.job, 10, b.stride(), b.row_from_top(19), &cancelling), 215);
  expect_unlocked_and_movable(call.job);
  call.end();
}
