// KVXDLbegin_write and its memory, with the native stand-in's counters and
// failing allocations: a failure at each allocation closes the output,
// releases what was taken and reports, and a begin that fails before its
// first allocation takes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault_control.h"
#include "tests/plugin/begin_failure_fixture.h"

using namespace plugin_test;
using Lines = std::vector<std::string>;

namespace {

class BeginMemory : public BeginFailure {
 protected:
  void SetUp() override {
    BeginFailure::SetUp();
    before_ = kvp_memory();
  }
  void TearDown() override { kvp_fail_nth_allocation(0); }

  // Blocks still allocated that were not before the test.
  int64_t blocks_left() const {
    return static_cast<int64_t>(kvp_memory().live_blocks) - static_cast<int64_t>(before_.live_blocks);
  }
  uint64_t allocations_made() const { return kvp_memory().allocations - before_.allocations; }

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

class FailingAllocation : public BeginMemory, public testing::WithParamInterface<AllocationCase> {};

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
                         [](const testing::TestParamInfo<AllocationCase>& p) { return std::string(p.param.name); });

class OpenFailureMemory : public BeginMemory, public testing::WithParamInterface<int32_t> {};

TEST_P(OpenFailureMemory, AllocatesNothing) {
  BeginCall call;
  call.output.open_result = GetParam();
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(16, 16, 24)), nullptr);
  EXPECT_EQ(allocations_made(), 0u);
  EXPECT_EQ(blocks_left(), 0);
}

INSTANTIATE_TEST_SUITE_P(Results, OpenFailureMemory, failed_opens());

class UnencodableBitmapMemory : public BeginMemory, public testing::WithParamInterface<BitmapCase> {};

TEST_P(UnencodableBitmapMemory, AllocatesNothing) {
  const BitmapCase& c = GetParam();
  BeginCall call;
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(c.width, c.height, c.bits)), nullptr);
  EXPECT_EQ(allocations_made(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, UnencodableBitmapMemory, unencodable_bitmaps(), bitmap_case_name);

TEST_F(BeginMemory, ShortFirstHeaderWriteLeavesNothingAllocatedAtTheEnd) {
  BeginCall call;
  call.output.short_write = 0;
  ASSERT_NE(call.begin(plugin_test::bitmap_info(16, 16, 8)), nullptr);
  call.end();
  EXPECT_EQ(blocks_left(), 0);
}
