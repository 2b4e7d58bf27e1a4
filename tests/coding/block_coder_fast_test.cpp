// The fast block coder against encode_block: whole blocks of samples through
// both paths with every quality and both tables, and synthetic coefficient
// patterns (long zero runs, the last position set, the largest categories)
// against the reference coder's coding steps (code_coefficients).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "coding/block_coder_fast.h"
#include "coding/encode_block.h"
#include "coding/fdct.h"
#include "coding/fdct_sse2.h"
#include "coding/huffman.h"
#include "coding/quantize.h"
#include "coding/zigzag.h"
#include "coding/quantize_fast.h"
#include "job/jpgstate.h"
#include "stream/bit_writer.h"
#include "stream/bitsink.h"
#include "stream/header.h"
#include "stream/tables.h"
#include "tests/support/random.h"
#include "tests/support/test_host.h"

namespace {

using testhost::Random;

// One side of a comparison: a job record with its own 64 KiB buffer and recorded output, its
// quantiser and Huffman tables ready. What overflows the buffer reaches output through the host's
// write, and stream() adds the rest. out_buf is a raw pointer into buffer, so the vector must keep
// its size; its zero bytes matter too, because put_bits only ORs bits in.
struct CodingJob {
  explicit CodingJob(uint32_t quality) : buffer(1 << 16), job(std::make_unique<JPGSTATE>()) {
    job->out_buf = buffer.data();
    job->out_size = static_cast<uint32_t>(buffer.size());
    // bit_pos counts the free bits of the byte being filled: 8 is an empty byte and makes put_bits
    // start at 0x80.
    job->bit_pos = 8;
    job->io_procs = testhost::recording_procs();
    job->io_procs->open(&output, OF_CREATE, &job->io_handle);
    // Both qtable entries must be filled before the loop below derives the reciprocals from them.
    scale_qtables(job.get(), quality);
    derive_huffman(dc_luma_bits, dc_luma_huffval, &job->huff_dc[0]);
    derive_huffman(dc_chroma_bits, dc_chroma_huffval, &job->huff_dc[1]);
    derive_huffman(ac_luma_bits, ac_luma_huffval, &job->huff_ac[0]);
    derive_huffman(ac_chroma_bits, ac_chroma_huffval, &job->huff_ac[1]);
    for (int t = 0; t < 2; ++t) {
      derive_quant_reciprocals(job->qtable[t], job->stages.quant_mul[t], job->stages.quant_half[t]);
      // EXPECT_ and not ASSERT_, which needs a function returning void and so cannot stand in a
      // constructor.
      EXPECT_TRUE(derive_ac_codes(&job->huff_ac[t], job->stages.ac_codes[t]));
    }
  }
  std::vector<uint8_t> stream() {
    // Call once, at the end: final_flush resets nothing, so a second call would append the same
    // bytes again.
    final_flush(job.get());
    return output.bytes;
  }
  testhost::RecordingOutput output;
  std::vector<uint8_t> buffer;
  std::unique_ptr<JPGSTATE> job;
};

TEST(BlockCoderFast, ZigzagTablesMatchTheSequence) {
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(static_cast<int>(zigzag_natural(static_cast<uint32_t>(i))), zigzag_order[i]);
    // A flag moves from its row-major bit to its zigzag bit: zigzag_order[6] is 3, so 1 << 3 must
    // become 1 << 6.
    ASSERT_EQ(zigzag_mask(uint64_t{1} << zigzag_order[i]), uint64_t{1} << i);
  }
}

TEST(BlockCoderFast, BlocksOfSamplesCodeAlike) {
  Random random(41);
  constexpr int32_t pitch = 8;
  for (uint32_t quality : {1u, 5u, 10u, 25u, 50u, 75u, 90u, 95u, 98u, 100u}) {
    CodingJob reference(quality), fast(quality);
    auto writer = std::make_unique<BitWriter>(fast.job.get());
    for (int n = 0; n < 20000; ++n) {
      uint8_t samples[64];
      const int kind = static_cast<int>(random.below(4));
      const int base = random.byte();
      for (int k = 0; k < 64; ++k) {
        int v;
        switch (kind) {
          case 0: v = random.byte(); break;                                               // noise
          case 1: v = random.below(2) ? 255 : 0; break;                                   // extremes
          case 2: v = base + (k % 8) * (static_cast<int>(random.below(9)) - 4) + (k / 8); break;  // ramps
          default: v = base + static_cast<int>(random.below(7)) - 3; break;               // nearly flat
        }
        // Clamped, because the cast alone would wrap: base 254 plus 3 is 257, which would become 1
        // and not 255.
        samples[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      const int table = random.below(3) == 0 ? 1 : 0;
      // Components 1 and 2 share table 1, but each keeps a predictor of its own.
      const int component = table == 0 ? 0 : 1 + static_cast<int>(random.below(2));
      load_block(samples, reference.job->block, pitch);
      encode_block(reference.job->block, reference.job->qtable[table], &reference.job->huff_dc[table],
                   &reference.job->huff_ac[table], &reference.job->dc_pred[component], reference.job.get());
      int16_t q[64];
      const uint64_t mask =
          fdct_quantize_8x8(samples, pitch, fast.job->stages.quant_mul[table], fast.job->stages.quant_half[table], q);
      code_block_fast(*writer, q, mask, &fast.job->dc_pred[component], &fast.job->huff_dc[table],
                      &fast.job->huff_ac[table], fast.job->stages.ac_codes[table]);
      // Compared after each block, so a wrong DC is caught at its block and not first in the
      // stream at the end.
      ASSERT_EQ(fast.job->dc_pred[component], reference.job->dc_pred[component]);
      writer->drain(true);
      // A change of writer in mid-stream, n = 0 included: the new one must go on at the very bit
      // where the old one stopped, since the reference has no break there.
      if (n % 97 == 0) {
        writer->sync();
        writer = std::make_unique<BitWriter>(fast.job.get());
      }
    }
    // final_flush sees nothing but the job record, so the writer must hand its bits over first.
    writer->sync();
    ASSERT_EQ(fast.stream(), reference.stream()) << "quality " << quality;
  }
}

TEST(BlockCoderFast, SyntheticCoefficientPatterns) {
  Random random(42);
  // The quality has no effect here: the coefficients are made already quantised, and the code
  // tables do not depend on it.
  CodingJob reference(75), fast(75);
  BitWriter writer(fast.job.get());
  for (int n = 0; n < 50000; ++n) {
    int16_t q[64] = {};
    // DC values over the whole range, so differences reach category 11.
    q[0] = static_cast<int16_t>(static_cast<int32_t>(random.below(2041)) - 1024);
    const int pattern = static_cast<int>(random.below(6));
    for (int i = 1; i < 64; ++i) {
      bool set;
      switch (pattern) {
        case 0: set = false; break;                       // DC only
        case 1: set = i == 63; break;                     // three ZRLs, no EOB
        case 2: set = random.below(20) == 0; break;       // long runs
        case 3: set = random.below(2) == 0; break;
        case 4: set = true; break;
        // The position is drawn again for each i, so a block gets one value on average but may get
        // none or several.
        default: set = i == 1 + static_cast<int>(random.below(63)); break;
      }
      if (!set) continue;
      // Magnitudes of every category, 1..1020.
      const uint32_t category = 1 + random.below(10);
      // Category c spans 2^(c-1) to 2^c - 1: for 10 that is 512 + 0..511, and the cap keeps
      // 1021..1023 out.
      int32_t v = static_cast<int32_t>((1u << (category - 1)) + random.below(1u << (category - 1)));
      if (v > 1020) v = 1020;
      q[zigzag_order[i]] = static_cast<int16_t>(random.below(2) ? v : -v);
    }
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(q[k] != 0) << k;
    const int table = static_cast<int>(random.below(2));
    int32_t coefficients[64];
    for (int k = 0; k < 64; ++k) coefficients[k] = q[k];
    code_coefficients(coefficients, &reference.job->huff_dc[table], &reference.job->huff_ac[table],
                      &reference.job->dc_pred[table], reference.job.get());
    // Both coefficient orders take turns on one writer and one pair of predictors, so each must
    // leave the right state for the other as well as the right bits.
    if (n % 2 == 0) {
      code_block_fast(writer, q, mask, &fast.job->dc_pred[table], &fast.job->huff_dc[table], &fast.job->huff_ac[table],
                      fast.job->stages.ac_codes[table]);
    } else {
      // The same block in zigzag order, as the AVX2 path hands it over.
      int16_t zigzag[64];
      uint64_t zigzag_flags = 0;
      for (int i = 0; i < 64; ++i) {
        zigzag[i] = q[zigzag_order[i]];
        // Here bit i stands for zigzag position i: a value at row-major index 3 sets bit 3 in mask
        // but bit 6 here.
        zigzag_flags |= static_cast<uint64_t>(zigzag[i] != 0) << i;
      }
      code_block_fast<CoefficientOrder::zigzag>(writer, zigzag, zigzag_flags, &fast.job->dc_pred[table],
                                                &fast.job->huff_dc[table], &fast.job->huff_ac[table],
                                                fast.job->stages.ac_codes[table]);
    }
    writer.drain(n % 2 == 0);
  }
  writer.sync();
  ASSERT_EQ(fast.stream(), reference.stream());
}

}  // namespace
