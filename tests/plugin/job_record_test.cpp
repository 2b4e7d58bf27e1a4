// The job record as KVXDLbegin_write leaves it, looked at through a lock of
// the job handle between calls, and the memory a job holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/fault_control.h"
#include "tests/plugin/begin_call.h"

using namespace testhost;
using plugin_test::BeginCall;

namespace {

// The record pinned for as long as the test looks at it.
class LockedRecord {
 public:
  explicit LockedRecord(XDLJOB job) : job_(job), record_(static_cast<JPGSTATE*>(GlobalLock(job))) {}
  ~LockedRecord() { GlobalUnlock(job_); }
  LockedRecord(const LockedRecord&) = delete;
  LockedRecord& operator=(const LockedRecord&) = delete;
  const JPGSTATE* operator->() const { return record_; }
  const JPGSTATE& operator*() const { return *record_; }

 private:
  XDLJOB job_;
  const JPGSTATE* record_;
};

std::vector<RGBQUAD> black_and_white() { return {{0, 0, 0, 0}, {255, 255, 255, 0}}; }

// Grey everywhere but one entry, which no pixel need use.
std::vector<RGBQUAD> grey_but(int coloured_index) {
  std::vector<RGBQUAD> p = grey_palette(8);
  p[static_cast<size_t>(coloured_index)].rgbRed = 201;
  return p;
}

// Grey, with rubbish in rgbReserved, which is not looked at.
std::vector<RGBQUAD> grey_with_reserved_bytes() {
  std::vector<RGBQUAD> p = grey_palette(8);
  for (size_t i = 0; i < p.size(); ++i) p[i].rgbReserved = static_cast<BYTE>(i * 7 + 1);
  return p;
}

}  // namespace

struct RecordCase {
  const char* name;
  uint16_t bits;
  int32_t width;
  std::vector<RGBQUAD> palette;
  uint32_t clr_used;  // biClrUsed, which the component choice ignores
  uint16_t components;
  uint16_t strip_height;
  uint32_t out_size;
  int32_t mcus_per_row;
  uint32_t plane_block;
  uint32_t strip_y_block;
  uint32_t strip_cb_block;
  int32_t palette_size;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class JobRecord : public testing::TestWithParam<RecordCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvp_relocation()) << "job tests run with relocation on";
    register_host();
    reset();
  }
};

TEST_P(JobRecord, FieldsAndBuffersAsTheJobBegins) {
  const RecordCase& c = GetParam();
  std::vector<uint8_t> info = plugin_test::bitmap_info(c.width, 37, c.bits, c.palette);
  reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biClrUsed = c.clr_used;
  const uint64_t bytes_before = kvp_memory().live_bytes;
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
      EXPECT_EQ(job->plane_cb, job->plane_y + plane_bytes);
      EXPECT_EQ(job->plane_cr, job->plane_cb + plane_bytes);
    }
    EXPECT_EQ(job->strip_cr, job->strip_cb + c.strip_cb_block / 2);
    EXPECT_EQ(kvp_memory().live_bytes - bytes_before,
              sizeof(JPGSTATE) + c.out_size + c.plane_block + c.strip_y_block + c.strip_cb_block);

    EXPECT_TRUE(std::all_of(job->out_buf, job->out_buf + job->out_size, [](uint8_t b) { return b == 0; }));
    const size_t copied = c.palette_size <= 256 ? static_cast<size_t>(c.palette_size) : 0;
    EXPECT_EQ(std::memcmp(job->palette, info.data() + 40, 4 * copied), 0);
    const auto* rest = reinterpret_cast<const uint8_t*>(job->palette + copied);
    EXPECT_TRUE(std::all_of(rest, rest + 4 * (256 - copied), [](uint8_t b) { return b == 0; }));
  }
  call.end();
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, JobRecord,
    testing::Values(
        // Rows of 60 bytes; 16 x 16 x 2 strip_y; 2 x 128 for the chrominance strips.
        RecordCase{"Bgr24Width20", 24, 20, {}, 0, 3, 16, 960, 2, 960, 512, 256, 16777216},
        // Rows of 16 bytes; 13 MCUs of 8.
        RecordCase{"BlackWhite1BitWidth100", 1, 100, black_and_white(), 0, 1, 8, 128, 13, 800, 832, 1664, 2},
        // Rows of 20 bytes.
        RecordCase{"Grey4BitWidth33", 4, 33, grey_palette(4), 0, 1, 8, 160, 5, 264, 320, 640, 16},
        RecordCase{"ReservedBytesIgnored", 8, 8, grey_with_reserved_bytes(), 0, 1, 8, 64, 1, 64, 64, 128, 256},
        // The coloured entry 200 lies beyond the 16 entries biClrUsed names.
        RecordCase{"ColouredEntryBeyondClrUsed", 8, 17, grey_but(200), 16, 3, 16, 320, 2, 816, 512, 256, 256},
        RecordCase{"BlackAndRed1Bit", 1, 9, {{0, 0, 0, 0}, {0, 0, 255, 0}}, 0, 3, 16, 64, 1, 432, 256, 128, 2},
        RecordCase{"BlueDiffersOnly", 1, 9, {{0, 0, 0, 0}, {9, 8, 8, 0}}, 0, 3, 16, 64, 1, 432, 256, 128, 2}),
    [](const testing::TestParamInfo<RecordCase>& p) { return std::string(p.param.name); });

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
    EXPECT_EQ(job->qtable[1][0], 9) << "chrominance table scaled for quality 75 too";
  }
  call.end();
}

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

TEST_F(RecordHandling, OnlyBeginAllocatesAndEndReleasesEverything) {
  const TestBitmap b = make_bgr(40, 35, [](int32_t x, int32_t y) { return photo_like(x, y, 40, 35); });
  const kvp_memory_stats before = kvp_memory();
  BeginCall call;
  ASSERT_NE(call.begin(b), nullptr);
  const kvp_memory_stats begun = kvp_memory();
  EXPECT_EQ(begun.allocations - before.allocations, 5u);

  XDLPROGRESS progress{};
  KVXDLwrite_block(call.job, 35, b.stride(), b.pixels.data(), &progress);
  call.end();
  const kvp_memory_stats ended = kvp_memory();
  EXPECT_EQ(ended.allocations, begun.allocations) << "write_block and end allocate nothing";
  EXPECT_EQ(ended.live_blocks, before.live_blocks);
  EXPECT_EQ(ended.live_bytes, before.live_bytes);
}
