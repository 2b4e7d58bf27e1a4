// BitWriter against put_bits: the same bytes to the host in the same writes,
// and the same out_buf, out_len and bit_pos after each sync, for random code
// sequences (many of them all ones, for the stuffing) added in runs of up to
// a word's width between emits, output buffers from a few bytes (a spill
// every few bytes) to large, and row flushes in between; through every
// instruction-set form of the writer this machine runs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "job/jpgstate.h"
#include "stream/bit_writer.h"
#include "stream/bitsink.h"
#include "tests/support/form_writer.h"
#include "tests/support/random.h"
#include "tests/support/test_host.h"

namespace {

using testhost::Random;
using testhost::WriterForm;
using testhost::open_writer;
using testhost::writer_forms_here;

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

void expect_same_state(const Sink& reference, const Sink& fast, const char* when) {
  ASSERT_EQ(fast.output.write_sizes, reference.output.write_sizes) << when;
  ASSERT_EQ(fast.output.bytes, reference.output.bytes) << when;
  ASSERT_EQ(fast.job->out_len, reference.job->out_len) << when;
  ASSERT_EQ(fast.job->bit_pos, reference.job->bit_pos) << when;
  for (uint32_t i = 0; i <= reference.job->out_len; ++i) {
    ASSERT_EQ(fast.buffer[i], reference.buffer[i]) << when << " byte " << i;
  }
}

// Up to 16 random bits (all ones when `ones` says so), as put_bits takes them.
struct Code {
  uint32_t bits;
  uint32_t count;
};
Code random_code(Random& random, int ones_percent) {
  Code code{0, random.below(17)};
  code.bits = static_cast<int>(random.below(100)) < ones_percent ? 0xFFFFu : static_cast<uint32_t>(random.next());
  code.bits &= code.count == 0 ? 0u : (1u << code.count) - 1u;
  return code;
}

void run_case(const WriterForm& form, Random& random, uint32_t out_size, int ones_percent, int groups) {
  Sink reference(out_size), fast(out_size);
  auto writer = open_writer(form, fast.job.get());
  const int32_t stride = static_cast<int32_t>(out_size / 8);
  for (int n = 0; n < groups; ++n) {
    // A group of codes added one by one (empty ones too), as many as fit
    // the word after the seven bits an emit may leave, then one emit; or
    // one put of a code pair.
    if (random.below(4) == 0) {
      const Code high = random_code(random, ones_percent), low = random_code(random, ones_percent);
      put_bits(reference.job.get(), static_cast<int32_t>(high.bits), static_cast<int32_t>(high.count));
      put_bits(reference.job.get(), static_cast<int32_t>(low.bits), static_cast<int32_t>(low.count));
      const uint32_t count = high.count + low.count;
      writer->put((BitWriter::Word{high.bits} << low.count) | low.bits, count);
    } else {
      uint32_t room = BitWriter::word_bits - 7;
      for (;;) {
        const Code code = random_code(random, ones_percent);
        if (code.count > room || random.below(8) == 0) break;
        put_bits(reference.job.get(), static_cast<int32_t>(code.bits), static_cast<int32_t>(code.count));
        writer->add(code.bits, code.count);
        room -= code.count;
      }
      writer->emit();
    }
    // The coder drains after every MCU, at most a few hundred bytes apart.
    if (n % 31 == 30) writer->drain(random.below(2) == 0);
    if (random.below(64) == 0) {
      // The end of a strip, then perhaps the top of the next scan line.
      writer->sync();
      expect_same_state(reference, fast, "after sync");
      if (testing::Test::HasFatalFailure()) return;
      if (random.below(2) == 0) {
        row_flush(reference.job.get(), stride);
        row_flush(fast.job.get(), stride);
      }
      writer = open_writer(form, fast.job.get());
    }
  }
  writer->sync();
  expect_same_state(reference, fast, "at the end");
  final_flush(reference.job.get());
  final_flush(fast.job.get());
  expect_same_state(reference, fast, "after the final flush");
}

TEST(BitWriter, SameBytesWritesAndStateAsPutBits) {
  Random random(51);
  for (const WriterForm& form : writer_forms_here()) {
    SCOPED_TRACE(form.name);
    for (uint32_t out_size : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u, 16u, 32u, 64u, 100u, 960u, 4096u, 65536u}) {
      for (int ones : {0, 10, 50, 90, 100}) {
        for (int round = 0; round < 4; ++round) {
          run_case(form, random, out_size, ones, 1500);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(BitWriter, WidestPutsAtEveryBitPosition) {
  // max_put bits after every number of waiting bits, all ones or random.
  for (const WriterForm& form : writer_forms_here()) {
    for (uint32_t waiting = 0; waiting < 8; ++waiting) {
      for (const BitWriter::Word pattern : {~BitWriter::Word{0}, static_cast<BitWriter::Word>(0x9E3779B97F4A7C15ull)}) {
        Sink reference(4096), fast(4096);
        auto writer = open_writer(form, fast.job.get());
        put_bits(reference.job.get(), 0x55, static_cast<int32_t>(waiting));
        if (waiting != 0) writer->put(0x55u & ((1u << waiting) - 1u), waiting);
        const BitWriter::Word bits = pattern >> (8 * sizeof(BitWriter::Word) - BitWriter::max_put);
        for (int i = 0; i < 9; ++i) {
          for (uint32_t done = 0; done < BitWriter::max_put; done += 16) {
            const uint32_t count = BitWriter::max_put - done < 16 ? BitWriter::max_put - done : 16;
            const uint32_t shift = BitWriter::max_put - done - count;
            put_bits(reference.job.get(), static_cast<int32_t>((bits >> shift) & ((1u << count) - 1u)),
                     static_cast<int32_t>(count));
          }
          writer->put(bits, BitWriter::max_put);
        }
        writer->sync();
        expect_same_state(reference, fast, form.name);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(BitWriter, EmptySyncLeavesTheSinkAlone) {
  for (const WriterForm& form : writer_forms_here()) {
    Random random(52);
    Sink reference(64), fast(64);
    for (int n = 0; n < 37; ++n) {
      const Code code = random_code(random, 20);
      put_bits(reference.job.get(), static_cast<int32_t>(code.bits), static_cast<int32_t>(code.count));
      put_bits(fast.job.get(), static_cast<int32_t>(code.bits), static_cast<int32_t>(code.count));
      open_writer(form, fast.job.get())->sync();
      expect_same_state(reference, fast, form.name);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
