// A job's memory is taken while it begins (the record and its four buffers)
// and bounded by one strip: the same for a tall image as for a short one,
// nothing is allocated by KVXDLwrite_block or KVXDLend_write, and the end
// releases every block and byte.
#include <gtest/gtest.h>

#include "platform/fault_control.h"
#include "tests/support/open_job.h"

using namespace testhost;

namespace {

struct JobMemory {
  uint64_t allocations_while_beginning;
  uint64_t peak_bytes;
  uint64_t allocations_after_begin;  // by write_block and end_write
  uint64_t blocks_while_open;        // held between begin and end
  bool all_released;                 // every block and every byte
};

// Runs a job of `height` rows, feeding the same strip-sized block over and
// over so that the test's own memory stays small.
JobMemory run_job(const TestBitmap& block, int32_t height) {
  TestBitmap header = block;
  header.height = height;
  const kvp_memory_stats before = kvp_memory();
  kvp_reset_memory_counters();
  JobMemory m{};
  {
    OpenJob job(header.info());
    EXPECT_TRUE(job.begun());
    m.allocations_while_beginning = kvp_memory().allocations;
    m.blocks_while_open = kvp_memory().live_blocks - before.live_blocks;
    XDLPROGRESS progress{};
    for (int32_t top = 0; top < height; top += block.height) {
      const auto rows = static_cast<uint32_t>(std::min(block.height, height - top));
      EXPECT_EQ(job.write_rows(block, block.height - static_cast<int32_t>(rows), rows, &progress), XDL_BLOCK_OK);
    }
    job.end();
  }
  const kvp_memory_stats after = kvp_memory();
  m.peak_bytes = after.peak_bytes;
  m.allocations_after_begin = after.allocations - m.allocations_while_beginning;
  m.all_released = after.live_blocks == before.live_blocks && after.live_bytes == before.live_bytes;
  return m;
}

struct MemoryCase {
  const char* name;
  TestBitmap (*block)();
};

TestBitmap colour_block() {
  return make_bgr(24, 64, [](int32_t x, int32_t y) { return photo_like(x, y, 24, 64); });
}
TestBitmap grey_block() {
  return make_indexed(24, 64, 8, grey_palette(8), [](int32_t x, int32_t y) { return (x * 9 + y * 5) & 255; });
}
TestBitmap one_bit_block() {
  return make_indexed(24, 64, 1, grey_palette(1), [](int32_t x, int32_t y) { return (x ^ y) & 1; });
}

class Memory : public testing::TestWithParam<MemoryCase> {
 protected:
  void SetUp() override { register_host(); }
};

TEST_P(Memory, TallImageTakesWhatAShortOneTakes) {
  const TestBitmap block = GetParam().block();
  const JobMemory short_job = run_job(block, 64);
  const JobMemory tall_job = run_job(block, 65535);
  EXPECT_EQ(short_job.allocations_while_beginning, 5u);
  EXPECT_EQ(short_job.blocks_while_open, 5u);
  EXPECT_EQ(tall_job.allocations_while_beginning, short_job.allocations_while_beginning);
  EXPECT_EQ(tall_job.peak_bytes, short_job.peak_bytes);
  EXPECT_EQ(short_job.allocations_after_begin, 0u);
  EXPECT_EQ(tall_job.allocations_after_begin, 0u);
  EXPECT_TRUE(short_job.all_released);
  EXPECT_TRUE(tall_job.all_released);
}

INSTANTIATE_TEST_SUITE_P(Jobs, Memory,
                         testing::Values(MemoryCase{"colour", colour_block}, MemoryCase{"grey", grey_block},
                                         MemoryCase{"one_bit", one_bit_block}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
