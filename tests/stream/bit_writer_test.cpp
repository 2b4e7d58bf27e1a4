// BitWriter against put_bits: the same bytes to the host in the same writes,
// and the same out_buf, out_len and bit_pos after each sync, for random code
// sequences (many of them all ones, for the stuffing), output buffers from a
// few bytes (a spill every few bytes) to large, and row flushes in between.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "job/jpgstate.h"
#include "stream/bit_writer.h"
#include "stream/bitsink.h"
#include "tests/support/random.h"
#include "tests/support/test_host.h"

namespace {

using testhost::Random;

struct Sink {
  explicit Sink(uint32_t size) : buffer(size), job(std::make_unique<JPGSTATE>()) {
    job->out_buf = buffer.data();
    job->out_size = size;
    job->bit_pos = 8;
    job->strip_height = 8;
    job->io_procs = testhost::recording_procs();
    job->io_procs->open(&output, OF_CREATE, &job->io_handle);
  }
  testhost::RecordingOutput output;
  std::vector<uint8_t> buffer;  // exactly out_size bytes: an overrun shows under the sanitizers
  std::unique_ptr<JPGSTATE> job;
};

struct Code {
  uint32_t bits;
  uint32_t count;
};

void expect_same_state(const Sink& reference, const Sink& fast, const char* when) {
  ASSERT_EQ(fast.output.write_sizes, reference.output.write_sizes) << when;
  ASSERT_EQ(fast.output.bytes, reference.output.bytes) << when;
  ASSERT_EQ(fast.job->out_len, reference.job->out_len) << when;
  ASSERT_EQ(fast.job->bit_pos, reference.job->bit_pos) << when;
  for (uint32_t i = 0; i <= reference.job->out_len; ++i) {
    ASSERT_EQ(fast.buffer[i], reference.buffer[i]) << when << " byte " << i;
  }
}

void run_case(Random& random, uint32_t out_size, int ones_percent, int codes) {
  Sink reference(out_size), fast(out_size);
  auto writer = std::make_unique<BitWriter>(fast.job.get());
  const int32_t stride = static_cast<int32_t>(out_size / 8);
  for (int n = 0; n < codes; ++n) {
    // A code and its additional bits, as the block coder puts them: two
    // put_bits calls for the reference, one put for the writer when they fit.
    Code parts[2];
    for (Code& part : parts) {
      part.count = random.below(17);
      part.bits = static_cast<int>(random.below(100)) < ones_percent ? 0xFFFFu : static_cast<uint32_t>(random.next());
      part.bits &= part.count == 0 ? 0u : (1u << part.count) - 1u;
    }
    for (const Code& part : parts) put_bits(reference.job.get(), static_cast<int32_t>(part.bits), static_cast<int32_t>(part.count));
    // The writer takes no empty writes (an empty put_bits changes nothing)
    // and at most 27 bits at once, the longest code with its additional bits.
    const uint32_t merged = parts[0].count + parts[1].count;
    if (random.below(2) == 0 && merged <= 27) {
      if (merged != 0) writer->put((parts[0].bits << parts[1].count) | parts[1].bits, merged);
    } else {
      for (const Code& part : parts) {
        if (part.count != 0) writer->put(part.bits, part.count);
      }
    }
    // The coder drains after every MCU, at most a few hundred bytes apart.
    if (n % 61 == 60) writer->drain(random.below(2) == 0);
    if (random.below(64) == 0) {
      // The end of a strip, then perhaps the top of the next scan line.
      writer->sync();
      expect_same_state(reference, fast, "after sync");
      if (testing::Test::HasFatalFailure()) return;
      if (random.below(2) == 0) {
        row_flush(reference.job.get(), stride);
        row_flush(fast.job.get(), stride);
      }
      writer = std::make_unique<BitWriter>(fast.job.get());
    }
  }
  writer->sync();
  expect_same_state(reference, fast, "at the end");
  final_flush(reference.job.get());
  final_flush(fast.job.get());
  expect_same_state(reference, fast, "after the final flush");
}

TEST(BitWriter, SameBytesWritesAndStateAsPutBits) {
  Random random(31);
  for (uint32_t out_size : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u, 16u, 32u, 64u, 100u, 960u, 4096u, 65536u}) {
    for (int ones : {0, 10, 50, 90, 100}) {
      for (int round = 0; round < 6; ++round) {
        run_case(random, out_size, ones, 3000);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(BitWriter, EmptySyncLeavesTheSinkAlone) {
  Random random(32);
  Sink reference(64), fast(64);
  for (int n = 0; n < 37; ++n) {
    const uint32_t count = random.below(17);
    const uint32_t bits = static_cast<uint32_t>(random.next()) & (count == 0 ? 0u : (1u << count) - 1u);
    put_bits(reference.job.get(), static_cast<int32_t>(bits), static_cast<int32_t>(count));
    put_bits(fast.job.get(), static_cast<int32_t>(bits), static_cast<int32_t>(count));
    BitWriter(fast.job.get()).sync();
    expect_same_state(reference, fast, "empty sync");
    if (HasFatalFailure()) return;
  }
}

}  // namespace
