// Every way KVXDLbegin_write can fail: what reaches the host, what is
// closed, what is left allocated, what out_word holds.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fault_control.h"
#include "tests/plugin/begin_call.h"
#include "tests/support/attach.h"

using namespace testhost;
using plugin_test::BeginCall;
using plugin_test::untouched_out_word;
using Lines = std::vector<std::string>;

namespace {

class BeginFailure : public testing::Test {
 protected:
  void SetUp() override {
    register_host();
    reset();
    before_ = kvp_memory();
  }
  void TearDown() override { kvp_fail_nth_allocation(0); }

  // Blocks still allocated that were not before the test.
  int64_t blocks_left() const {
    return static_cast<int64_t>(kvp_memory().live_blocks) - static_cast<int64_t>(before_.live_blocks);
  }
  uint64_t allocations_made() const { return kvp_memory().allocations - before_.allocations; }

  static void expect_one_error(int32_t code, const BeginCall& call) {
    ASSERT_EQ(error_calls().size(), 1u);
    const ErrorCall& e = error_calls()[0];
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.instance, test_instance);
    EXPECT_STREQ(e.module, "KVJFWRIT.KXF");
    EXPECT_EQ(e.name, call.name.c_str()) << "the host's own name address";
  }

  kvp_memory_stats before_{};
};

}  // namespace

// The order in which begin takes its memory: the record, then out_buf,
// plane_y, strip_y and strip_cb.
struct AllocationCase {
  const char* name;
  int failing_allocation;
};
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class FailingAllocation : public BeginFailure, public testing::WithParamInterface<AllocationCase> {};

TEST_P(FailingAllocation, ClosesReleasesAndReports) {
  const AllocationCase& c = GetParam();
  BeginCall call;
  kvp_fail_nth_allocation(c.failing_allocation);
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(100, 20, 8)), nullptr);
  kvp_fail_nth_allocation(0);

  EXPECT_EQ(blocks_left(), 0) << "everything taken so far is released";
  EXPECT_EQ(call.output.opens, 1);
  EXPECT_EQ(call.output.closes, 1);
  Lines expected = {"open 4096", "option LOSSY_QUALITY"};
  if (c.failing_allocation == 1) {
    // No record: closed before anything is written, no error, out_word 96.
    expected.push_back("close");
    EXPECT_EQ(call_log(), expected);
    EXPECT_TRUE(error_calls().empty());
    EXPECT_TRUE(call.output.bytes.empty());
    EXPECT_EQ(call.out_word, 96);
  } else {
    // A working buffer: the header is out, then close, then error 4.
    const Lines header = plugin_test::grey_header_writes();
    expected.insert(expected.end(), header.begin(), header.end());
    expected.insert(expected.end(), {"close", "error 4"});
    EXPECT_EQ(call_log(), expected);
    expect_one_error(4, call);
    EXPECT_EQ(call.output.bytes.size(), 328u);
    EXPECT_EQ(call.out_word, untouched_out_word);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingAllocation,
                         testing::Values(AllocationCase{"Record", 1}, AllocationCase{"OutBuf", 2},
                                         AllocationCase{"PlaneY", 3}, AllocationCase{"StripY", 4},
                                         AllocationCase{"StripCb", 5}),
                         [](const testing::TestParamInfo<AllocationCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(BeginFailure, FiveAllocationsMakeAJob) {
  BeginCall call;
  kvp_fail_nth_allocation(6);
  ASSERT_NE(call.begin(plugin_test::bitmap_info(100, 20, 8)), nullptr);
  EXPECT_EQ(allocations_made(), 5u);
  EXPECT_EQ(blocks_left(), 5);
  kvp_fail_nth_allocation(0);
  call.end();
  EXPECT_EQ(blocks_left(), 0);
}

class OpenFailure : public BeginFailure, public testing::WithParamInterface<int32_t> {};

// Only 1 means open.
TEST_P(OpenFailure, ReportsErrorOneAndAllocatesNothing) {
  BeginCall call;
  call.output.open_result = GetParam();
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(16, 16, 24)), nullptr);
  EXPECT_EQ(call_log(), (Lines{"open 4096", "error 1"}));
  expect_one_error(1, call);
  EXPECT_EQ(call.out_word, 96);
  EXPECT_EQ(call.output.closes, 0);
  EXPECT_EQ(allocations_made(), 0u);
  EXPECT_EQ(blocks_left(), 0);
}

INSTANTIATE_TEST_SUITE_P(Results, OpenFailure, testing::Values(0, 2, -1));

TEST_F(BeginFailure, ShortFirstHeaderWriteIsReportedAndTheJobGoesOn) {
  BeginCall call;
  call.output.short_write = 0;
  ASSERT_NE(call.begin(plugin_test::bitmap_info(16, 16, 8)), nullptr);
  Lines expected = {"open 4096", "option LOSSY_QUALITY", "write 33", "error 2"};
  const Lines header = plugin_test::grey_header_writes();
  expected.insert(expected.end(), header.begin() + 1, header.end());
  EXPECT_EQ(call_log(), expected);
  expect_one_error(2, call);
  EXPECT_EQ(call.output.bytes.size(), 328u) << "the whole header all the same";
  EXPECT_EQ(call.out_word, 96);
  call.end();
  EXPECT_EQ(blocks_left(), 0);
}

TEST_F(BeginFailure, ShortLaterHeaderWriteIsNotExamined) {
  BeginCall call;
  call.output.short_write = 1;
  ASSERT_NE(call.begin(plugin_test::bitmap_info(16, 16, 8)), nullptr);
  EXPECT_TRUE(error_calls().empty());
  EXPECT_EQ(call.out_word, 96);
  call.end();
}

TEST_F(BeginFailure, WithoutAnErrorProcedureNothingIsReported) {
  register_host(/*with_error_proc=*/false);
  BeginCall call;
  call.output.open_result = 0;
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(16, 16, 24)), nullptr);
  EXPECT_EQ(call_log(), (Lines{"open 4096"}));
  EXPECT_EQ(call.out_word, 96);
}

struct BitmapCase {
  const char* name;
  int32_t width;
  int32_t height;
  uint16_t bits;
};
void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }

class UnencodableBitmap : public BeginFailure, public testing::WithParamInterface<BitmapCase> {};

TEST_P(UnencodableBitmap, RefusedWithErrorFiveBeforeOpening) {
  const BitmapCase& c = GetParam();
  BeginCall call;
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(c.width, c.height, c.bits)), nullptr);
  EXPECT_EQ(call_log(), (Lines{"error 5"}));
  expect_one_error(5, call);
  EXPECT_EQ(call.output.opens, 0);
  EXPECT_EQ(call.out_word, 96);
  EXPECT_EQ(allocations_made(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, UnencodableBitmap,
    testing::Values(BitmapCase{"Depth16", 16, 16, 16}, BitmapCase{"Depth32", 16, 16, 32},
                    BitmapCase{"Depth2", 16, 16, 2}, BitmapCase{"Depth0", 16, 16, 0},
                    BitmapCase{"Width0", 0, 16, 24}, BitmapCase{"WidthNegative", -16, 16, 24},
                    BitmapCase{"Width65536", 65536, 16, 8}, BitmapCase{"Height0", 16, 0, 24},
                    BitmapCase{"HeightNegativeTopDown", 16, -16, 24},
                    BitmapCase{"Height65536", 16, 65536, 8}),
    [](const testing::TestParamInfo<BitmapCase>& p) { return std::string(p.param.name); });

class LargestBitmap : public BeginFailure, public testing::WithParamInterface<BitmapCase> {};

TEST_P(LargestBitmap, SixteenBitSizesAreAccepted) {
  const BitmapCase& c = GetParam();
  BeginCall call;
  ASSERT_NE(call.begin(plugin_test::bitmap_info(c.width, c.height, c.bits)), nullptr);
  EXPECT_TRUE(error_calls().empty());
  EXPECT_EQ(call.out_word, 96);
  const std::vector<uint8_t>& h = call.output.bytes;
  ASSERT_GE(h.size(), 29u);
  EXPECT_EQ(h[25] << 8 | h[26], c.height);
  EXPECT_EQ(h[27] << 8 | h[28], c.width);
  call.end();
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, LargestBitmap,
                         testing::Values(BitmapCase{"Width65535", 65535, 1, 24},
                                         BitmapCase{"Height65535", 1, 65535, 1}),
                         [](const testing::TestParamInfo<BitmapCase>& p) {
                           return std::string(p.param.name);
                         });
