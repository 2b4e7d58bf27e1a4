// The job record as KVXDLbegin_write leaves it, looked at through a lock of
// the job handle between calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/plugin/begin_call.h"
#include "tests/plugin/record_cases.h"

using namespace testhost;
using namespace plugin_test;

namespace {

// Begins jobs from bitmap headers and inspects the record behind the returned handle before any
// row is written. Each test pins the record with a LockedRecord in an inner scope, so the lock is
// gone before call.end() finishes the job. The parameterised test compares the record with the
// sizes worked out in record_cases(); the other two cover the file name and the code tables.
class JobRecord : public testing::TestWithParam<RecordCase> {
 protected:
  void SetUp() override {
    register_host();
    reset();
  }
};

}  // namespace

TEST_P(JobRecord, FieldsAndBuffersAsTheJobBegins) {
  const RecordCase& c = GetParam();
  std::vector<uint8_t> info = plugin_test::bitmap_info(c.width, 37, c.bits, c.palette);
  // Patched in after the header is built so that the count can contradict the palette: with 16
  // here and a coloured entry 200, the job must still get 3 components.
  reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biClrUsed = c.clr_used;
  BeginCall call;
  ASSERT_NE(call.begin(info), nullptr);
  {
    const LockedRecord job(call.job);
    EXPECT_EQ(job->components, c.components);
    EXPECT_EQ(job->strip_height, c.strip_height);
    EXPECT_EQ(job->out_size, c.out_size);
    EXPECT_EQ(job->mcus_per_row, c.mcus_per_row);
    EXPECT_EQ(job->palette_size, c.palette_size);
    EXPECT_EQ(job->width, c.width);
    EXPECT_EQ(job->height, 37);
    EXPECT_EQ(job->out_len, 0u);
    EXPECT_EQ(job->bit_pos, 8);
    EXPECT_EQ(job->rows_in_strip, 0);
    // The OR is zero only when all three predictors are zero.
    EXPECT_EQ(job->dc_pred[0] | job->dc_pred[1] | job->dc_pred[2], 0);
    EXPECT_EQ(job->io_procs, recording_procs());
    EXPECT_EQ(job->io_handle, call.output.handle);
    EXPECT_STREQ(job->file_name, call.name.c_str());

    // The planes and the chrominance strip share their blocks.
    const uint32_t plane_bytes = static_cast<uint32_t>(c.width) * c.strip_height;
    if (c.components == 1) {
      EXPECT_EQ(job->plane_cb, nullptr);
      EXPECT_EQ(job->plane_cr, nullptr);
    } else {
      // At width 20 with 16-row strips a plane takes 320 bytes, so plane_cb starts at 320 and
      // plane_cr at 640 in the 960-byte block.
      EXPECT_EQ(job->plane_cb, job->plane_y + plane_bytes);
      EXPECT_EQ(job->plane_cr, job->plane_cb + plane_bytes);
    }
    EXPECT_EQ(job->strip_cr, job->strip_cb + c.strip_cb_block / 2);

    EXPECT_TRUE(std::all_of(job->out_buf, job->out_buf + job->out_size, [](uint8_t b) { return b == 0; }));
    // Two colours copy 8 bytes and leave 254 entries to be zero. A 24-bit job has a palette_size
    // of 16777216 and no palette, so nothing is compared and all 256 entries must be zero.
    const size_t copied = c.palette_size <= 256 ? static_cast<size_t>(c.palette_size) : 0;
    EXPECT_EQ(std::memcmp(job->palette, info.data() + 40, 4 * copied), 0);
    const auto* rest = reinterpret_cast<const uint8_t*>(job->palette + copied);
    EXPECT_TRUE(std::all_of(rest, rest + 4 * (256 - copied), [](uint8_t b) { return b == 0; }));
  }
  call.end();
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, JobRecord, record_cases(), record_case_name);

TEST(JobRecordName, LongNameIsCutTo259Characters) {
  register_host();
  BeginCall call;
  call.name = std::string(300, 'n');
  ASSERT_NE(call.begin(plugin_test::bitmap_info(8, 8, 8)), nullptr);
  {
    const LockedRecord job(call.job);
    EXPECT_EQ(std::string(job->file_name), std::string(259, 'n'));
  }
  call.end();
}

TEST(JobRecordTables, AllFourCodeTablesAreDerivedForAGreyJob) {
  register_host();
  BeginCall call;
  ASSERT_NE(call.begin(plugin_test::bitmap_info(8, 8, 8)), nullptr);
  {
    const LockedRecord job(call.job);
    // Code lengths of symbol 0 in K.3 to K.6: DC category 0 is 2 bits in both
    // DC tables, end-of-block is 4 bits (1010) for luminance and 2 (00) for
    // chrominance.
    EXPECT_EQ(job->huff_dc[0].size[0], 2);
    EXPECT_EQ(job->huff_dc[1].size[0], 2);
    EXPECT_EQ(job->huff_ac[0].size[0], 4);
    EXPECT_EQ(job->huff_ac[0].code[0], 0b1010);
    EXPECT_EQ(job->huff_ac[1].size[0], 2);
    // The first entry of the standard chrominance table is 17; halved and rounded up it gives 9.
    EXPECT_EQ(job->qtable[1][0], 9) << "chrominance table scaled for quality 75 too";
  }
  call.end();
}

