// Every way KVXDLbegin_write can fail but for memory: what reaches the
// host, what is closed, what out_word holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/begin_failure_fixture.h"

using namespace plugin_test;
using Lines = std::vector<std::string>;

// The parameter interface, unlike TestWithParam, adds no second testing::Test base beside
// BeginFailure.
class OpenFailure : public BeginFailure, public testing::WithParamInterface<int32_t> {};

TEST_P(OpenFailure, ReportsErrorOne) {
  BeginCall call;
  call.output.open_result = GetParam();
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(16, 16, 24)), nullptr);
  // The log ends at the error: no quality option is read and no header written after a failed
  // open.
  EXPECT_EQ(call_log(), (Lines{"open 4096", "error 1"}));
  expect_one_error(1, call);
  EXPECT_EQ(call.out_word, 96);
  // What was never opened must not be closed.
  EXPECT_EQ(call.output.closes, 0);
}

INSTANTIATE_TEST_SUITE_P(Results, OpenFailure, failed_opens());

TEST_F(BeginFailure, ShortFirstHeaderWriteIsReportedAndTheJobGoesOn) {
  BeginCall call;
  // short_write counts from 0, so the 33-byte first write is the one that comes up short.
  call.output.short_write = 0;
  ASSERT_NE(call.begin(plugin_test::bitmap_info(16, 16, 8)), nullptr);
  Lines expected = {"open 4096", "option LOSSY_QUALITY", "write 33", "error 2"};
  const Lines header = plugin_test::grey_header_writes();
  // The error comes right after the first write and the other six header writes follow as usual;
  // begin() + 1 skips the write already listed.
  expected.insert(expected.end(), header.begin() + 1, header.end());
  EXPECT_EQ(call_log(), expected);
  expect_one_error(2, call);
  EXPECT_EQ(call.output.bytes.size(), 328u) << "the whole header all the same";
  EXPECT_EQ(call.out_word, 96);
  call.end();
}

TEST_F(BeginFailure, ShortLaterHeaderWriteIsNotExamined) {
  BeginCall call;
  // The second write, of 69 bytes, comes up short, yet no error is raised and the job begins.
  call.output.short_write = 1;
  ASSERT_NE(call.begin(plugin_test::bitmap_info(16, 16, 8)), nullptr);
  EXPECT_TRUE(error_calls().empty());
  EXPECT_EQ(call.out_word, 96);
  call.end();
}

TEST_F(BeginFailure, WithoutAnErrorProcedureNothingIsReported) {
  // Replaces the registration made in SetUp, so the failed open shows only as the open line in the
  // log and a null job.
  register_host(/*with_error_proc=*/false);
  BeginCall call;
  call.output.open_result = 0;
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(16, 16, 24)), nullptr);
  EXPECT_EQ(call_log(), (Lines{"open 4096"}));
  EXPECT_EQ(call.out_word, 96);
}

class UnencodableBitmap : public BeginFailure, public testing::WithParamInterface<BitmapCase> {};

TEST_P(UnencodableBitmap, RefusedWithErrorFiveBeforeOpening) {
  const BitmapCase& c = GetParam();
  BeginCall call;
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(c.width, c.height, c.bits)), nullptr);
  // There is no open line because size and depth are checked first; out_word is filled in even so.
  EXPECT_EQ(call_log(), (Lines{"error 5"}));
  expect_one_error(5, call);
  EXPECT_EQ(call.output.opens, 0);
  EXPECT_EQ(call.out_word, 96);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, UnencodableBitmap, unencodable_bitmaps(), bitmap_case_name);

class LargestBitmap : public BeginFailure, public testing::WithParamInterface<BitmapCase> {};

TEST_P(LargestBitmap, SixteenBitSizesAreAccepted) {
  const BitmapCase& c = GetParam();
  BeginCall call;
  ASSERT_NE(call.begin(plugin_test::bitmap_info(c.width, c.height, c.bits)), nullptr);
  EXPECT_TRUE(error_calls().empty());
  EXPECT_EQ(call.out_word, 96);
  const std::vector<uint8_t>& h = call.output.bytes;
  ASSERT_GE(h.size(), 29u);
  // The JPEG frame header holds the height before the width, each high byte first: Width65535
  // gives 0, 1, 255, 255 at bytes 25 to 28.
  EXPECT_EQ(h[25] << 8 | h[26], c.height);
  EXPECT_EQ(h[27] << 8 | h[28], c.width);
  call.end();
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, LargestBitmap,
                         testing::Values(BitmapCase{"Width65535", 65535, 1, 24},
                                         BitmapCase{"Height65535", 1, 65535, 1}),
                         bitmap_case_name);
