// The fast block coder against encode_block: whole blocks of samples through
// both paths with every quality and both tables; and against the reference
// coder's coding steps (code_coefficients): every AC symbol (each run before
// each value of -1023..1023, alone and followed by a second symbol, with both
// tables), every DC difference, and synthetic coefficient patterns (long zero
// runs, runs of exactly 16, the last position set, the largest categories) in
// both coefficient orders; each through every instruction-set form of the
// coder this machine runs (tests/support/form_writer.h).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "coding/encode_block.h"
#include "coding/fdct.h"
#include "coding/fdct_sse2.h"
#include "coding/huffman.h"
#include "coding/quantize.h"
#include "coding/quantize_simd.h"
#include "coding/sparse_block_coder.h"
#include "coding/zigzag.h"
#include "job/jpgstate.h"
#include "stream/bit_writer.h"
#include "stream/bitsink.h"
#include "stream/header.h"
#include "stream/tables.h"
#include "tests/support/form_writer.h"
#include "tests/support/random.h"
#include "tests/support/test_host.h"

namespace {

using testhost::FormWriter;
using testhost::Random;
using testhost::WriterForm;
using testhost::open_writer;
using testhost::writer_forms_here;

// Comparison tests feed the same blocks to two of these jobs, one coded by the reference path and
// one through a FormWriter, then compare DC predictors and the finished byte streams. The writer
// is opened on the fast job and carries coding state of its own, so it must be synced before the
// job is flushed or a new writer opened. Failures inside the helpers are fatal only to the helper,
// so callers check HasFatalFailure before trying the next form.
struct CodingJob {
  explicit CodingJob(uint32_t quality) : buffer(1 << 16), job(std::make_unique<JPGSTATE>()) {
    // The job writes through a raw pointer into buffer, so buffer must not be resized while the
    // job lives.
    job->out_buf = buffer.data();
    job->out_size = static_cast<uint32_t>(buffer.size());
    job->bit_pos = 8;
    job->io_procs = testhost::recording_procs();
    job->io_procs->open(&output, OF_CREATE, &job->io_handle);
    scale_qtables(job.get(), quality);
    derive_huffman(dc_luma_bits, dc_luma_huffval, &job->huff_dc[0]);
    derive_huffman(dc_chroma_bits, dc_chroma_huffval, &job->huff_dc[1]);
    derive_huffman(ac_luma_bits, ac_luma_huffval, &job->huff_ac[0]);
    derive_huffman(ac_chroma_bits, ac_chroma_huffval, &job->huff_ac[1]);
    for (int t = 0; t < 2; ++t) {
      // Reciprocals come from the quantisation tables, so scale_qtables has to run first.
      derive_quant_reciprocals(job->qtable[t], job->stages.quant_mul[t]);
      // code() uses the fixed coder_tables while the reference uses the derived ones. This check
      // keeps a table mismatch from showing up later as a puzzling stream difference.
      EXPECT_TRUE(codes_match_coder_tables(&job->huff_dc[t], &job->huff_ac[t], t));
    }
  }
  // code_sparse_block on the given table set and component's predictor.
  void code(FormWriter& writer, const int16_t* q, uint64_t mask, bool zigzag, int table, int component) {
    // Table and component are separate because components 1 and 2 share table 1 yet each keeps its
    // own DC predictor.
    writer.code_block(q, mask, zigzag, coder_tables[table], job->dc_pred[component]);
  }
  // Sync any writer open on this job first: final_flush sees only the job, not the writer.
  std::vector<uint8_t> stream() {
    final_flush(job.get());
    return output.bytes;
  }
  testhost::RecordingOutput output;
  std::vector<uint8_t> buffer;
  std::unique_ptr<JPGSTATE> job;
};

TEST(SparseBlockCoder, ZigzagMaskMatchesTheSequence) {
  // Bit zigzag_order[i] of a row-major mask must become bit i. For i = 2 the row-major index is 8
  // (row 1, column 0), so 1 << 8 maps to 1 << 2.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(zigzag_mask(uint64_t{1} << zigzag_order[i]), uint64_t{1} << i);
}

void expect_blocks_of_samples_code_alike(const WriterForm& form) {
  Random random(41);
  constexpr int32_t pitch = 8;
  for (uint32_t quality : {1u, 5u, 10u, 25u, 50u, 75u, 90u, 95u, 98u, 100u}) {
    CodingJob reference(quality), fast(quality);
    auto writer = open_writer(form, fast.job.get());
    for (int n = 0; n < 20000; ++n) {
      uint8_t samples[64];
      const int kind = static_cast<int>(random.below(4));
      const int base = random.byte();
      for (int k = 0; k < 64; ++k) {
        int v;
        switch (kind) {
          case 0: v = random.byte(); break;                                               // noise
          case 1: v = random.below(2) ? 255 : 0; break;                                   // extremes
          // The factor, -4 to 4, is drawn for each sample, so the spread grows from nothing in
          // column 0 to 28 either way in column 7.
          case 2: v = base + (k % 8) * (static_cast<int>(random.below(9)) - 4) + (k / 8); break;  // ramps
          default: v = base + static_cast<int>(random.below(7)) - 3; break;               // nearly flat
        }
        // Clamping matters for bases near the ends: 255 + 3 would otherwise wrap to 2.
        samples[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      const int table = random.below(3) == 0 ? 1 : 0;
      const int component = table == 0 ? 0 : 1 + static_cast<int>(random.below(2));
      load_block(samples, reference.job->block, pitch);
      encode_block(reference.job->block, reference.job->qtable[table], &reference.job->huff_dc[table],
                   &reference.job->huff_ac[table], &reference.job->dc_pred[component], reference.job.get());
      int16_t q[64];
      const uint64_t mask =
          fdct_quantize_8x8_sse2(samples, pitch, placed_quant_table(fast.job->stages.quant_mul[table]), q);
      fast.code(*writer, q, mask, false, table, component);
      // Checked after every block, so a wrong predictor is caught at the block that caused it; the
      // bytes are compared only once per quality.
      ASSERT_EQ(fast.job->dc_pred[component], reference.job->dc_pred[component]) << form.name;
      writer->drain(true);
      // Only the job passes from the old writer to the new one, so this tests that sync leaves
      // everything in it needed to resume mid-stream. It first happens after block 0.
      if (n % 97 == 0) {
        writer->sync();
        writer = open_writer(form, fast.job.get());
      }
    }
    writer->sync();
    ASSERT_EQ(fast.stream(), reference.stream()) << form.name << " quality " << quality;
  }
}

TEST(SparseBlockCoder, BlocksOfSamplesCodeAlike) {
  for (const WriterForm& form : writer_forms_here()) {
    expect_blocks_of_samples_code_alike(form);
    if (HasFatalFailure()) return;
  }
}

// Codes row-major q through both coders, the fast one in the given order.
class Pair {
 public:
  // Coefficients arrive already quantised, so the quality given here does not affect what is
  // coded.
  explicit Pair(const WriterForm& form)
      : form_(form), reference_(75), fast_(75), writer_(open_writer(form, fast_.job.get())) {}

  void code(const int16_t* q, int table, int component, bool zigzag_order_in) {
    int32_t coefficients[64];
    for (int k = 0; k < 64; ++k) coefficients[k] = q[k];
    code_coefficients(coefficients, &reference_.job->huff_dc[table], &reference_.job->huff_ac[table],
                      &reference_.job->dc_pred[component], reference_.job.get());
    // The flags must follow the order of the array they describe. A lone value at row-major index
    // 8 sets bit 8 in row-major order, but moves to entry 2 and sets bit 2 in zigzag order.
    if (zigzag_order_in) {
      int16_t zigzag[64];
      uint64_t flags = 0;
      for (int i = 0; i < 64; ++i) {
        zigzag[i] = q[zigzag_order[i]];
        flags |= static_cast<uint64_t>(zigzag[i] != 0) << i;
      }
      fast_.code(*writer_, zigzag, flags, true, table, component);
    } else {
      uint64_t flags = 0;
      // The cast comes before the shift because k reaches 63, beyond the width of an int.
      for (int k = 0; k < 64; ++k) flags |= static_cast<uint64_t>(q[k] != 0) << k;
      fast_.code(*writer_, q, flags, false, table, component);
    }
    writer_->drain(blocks_ % 2 == 0);
    // 59 is odd, so reopening falls after both kinds of drain: block 59 was drained with true,
    // block 118 with false.
    if (++blocks_ % 59 == 0) {
      writer_->sync();
      writer_ = open_writer(form_, fast_.job.get());
    }
  }
  // Ends the comparison: it syncs the writer and flushes both jobs, so call it once, after the
  // last block.
  void expect_same(const char* what) {
    for (int k = 0; k < 3; ++k) ASSERT_EQ(fast_.job->dc_pred[k], reference_.job->dc_pred[k]) << form_.name << " " << what;
    writer_->sync();
    ASSERT_EQ(fast_.stream(), reference_.stream()) << form_.name << " " << what;
  }

 private:
  WriterForm form_;
  // Declared before writer_, which is opened on fast_'s job: fast_ is thus built first and
  // destroyed last.
  CodingJob reference_, fast_;
  std::unique_ptr<FormWriter> writer_;
  int blocks_ = 0;
};

void expect_every_ac_symbol(const WriterForm& form) {
  // Value v at zigzag position p (every run before it), then, in every
  // other block, a second value further on: each symbol alone, ahead of
  // EOB, and paired with another.
  Random random(61);
  for (int table = 0; table < 2; ++table) {
    Pair pair(form);
    // Position p puts p - 1 zeros before the value: none at 1, and 62 at 63, which takes three
    // ZRLs and a run of 14.
    for (int position = 1; position < 64; ++position) {
      for (int v = -1023; v <= 1023; ++v) {
        if (v == 0) continue;
        int16_t q[64] = {};
        q[0] = static_cast<int16_t>(static_cast<int32_t>(random.below(2047)) - 1023);
        q[zigzag_order[position]] = static_cast<int16_t>(v);
        // Testing != 0 also catches negative odd values, whose remainder is -1. Position 63 has no
        // room for a second value.
        if (v % 2 != 0 && position < 63) {
          const int later = position + 1 + static_cast<int>(random.below(static_cast<uint32_t>(63 - position)));
          // Setting the low bit keeps the second value from being zero without leaving
          // -1023..1023.
          q[zigzag_order[later]] = static_cast<int16_t>((static_cast<int32_t>(random.below(2047)) - 1023) | 1);
        }
        // For positive v, both lone values (4, 2) and paired ones (1, 3) reach both orders.
        // Negative odd v leaves remainder -1 or -3 and goes row-major.
        pair.code(q, table, 0, v % 4 == 0 || v % 4 == 1);
      }
    }
    pair.expect_same(table == 0 ? "luminance" : "chrominance");
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(SparseBlockCoder, EveryAcSymbol) {
  for (const WriterForm& form : writer_forms_here()) {
    expect_every_ac_symbol(form);
    if (HasFatalFailure()) return;
  }
}

void expect_every_dc_difference(const WriterForm& form) {
  // Differences -2047..2047 (every category 0..11), each after a block
  // whose DC sets the predictor, with and without AC coefficients.
  for (int table = 0; table < 2; ++table) {
    Pair pair(form);
    for (int diff = -2047; diff <= 2047; ++diff) {
      // The start is chosen so that both DC values stay within -1024..1023: -1024 + 2047 = 1023,
      // and 1023 - 2047 = -1024.
      const int16_t start = static_cast<int16_t>(diff > 0 ? -1024 : 1023);
      int16_t q[64] = {};
      q[0] = start;
      pair.code(q, table, 1, false);
      q[0] = static_cast<int16_t>(start + diff);
      // The mask gives 0..31 even for negative differences, so the position is 1..32: -3 & 31 is
      // 29, hence position 30. The low bit keeps the value nonzero when diff is 0.
      if (diff % 3 == 0) q[zigzag_order[1 + (diff & 31)]] = static_cast<int16_t>((diff / 3) | 1);
      pair.code(q, table, 1, diff % 2 == 0);
    }
    pair.expect_same("dc");
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(SparseBlockCoder, EveryDcDifference) {
  for (const WriterForm& form : writer_forms_here()) {
    expect_every_dc_difference(form);
    if (HasFatalFailure()) return;
  }
}

void expect_synthetic_patterns(const WriterForm& form) {
  Random random(62);
  Pair pair(form);
  for (int n = 0; n < 60000; ++n) {
    int16_t q[64] = {};
    q[0] = static_cast<int16_t>(static_cast<int32_t>(random.below(2047)) - 1023);
    const int pattern = static_cast<int>(random.below(7));
    for (int i = 1; i < 64; ++i) {
      bool set;
      switch (pattern) {
        case 0: set = false; break;                    // DC only
        case 1: set = i == 63; break;                  // three ZRLs, no EOB
        case 2: set = random.below(20) == 0; break;    // long runs
        case 3: set = random.below(2) == 0; break;
        case 4: set = true; break;                     // every symbol, the longest codes
        // Sets 16, 33, 50 and 63. The gaps before 33 and 50 are 16 zeros; the first is 15 and the
        // last 12.
        case 5: set = i % 17 == 16 || i == 63; break;  // runs of exactly 16 zeros
        // The position is redrawn for each i, so a block may get no value, one or several.
        default: set = i == 1 + static_cast<int>(random.below(63)); break;
      }
      if (!set) continue;
      const uint32_t category = 1 + random.below(10);
      // Category c covers magnitudes from 2^(c-1) to 2^c - 1: category 1 gives just 1, category 10
      // gives 512..1023. The magnitude is never zero.
      int32_t v = static_cast<int32_t>((1u << (category - 1)) + random.below(1u << (category - 1)));
      if (pattern == 4 && random.below(2) == 0) v = 1023;
      q[zigzag_order[i]] = static_cast<int16_t>(random.below(2) ? v : -v);
    }
    const int table = static_cast<int>(random.below(2));
    // Tables switch at random within one stream here, and using the table number as component
    // gives each its own predictor.
    pair.code(q, table, table, n % 2 == 0);
  }
  pair.expect_same("patterns");
}

TEST(SparseBlockCoder, SyntheticCoefficientPatterns) {
  for (const WriterForm& form : writer_forms_here()) {
    expect_synthetic_patterns(form);
    if (HasFatalFailure()) return;
  }
}

TEST(SparseBlockCoder, OnlyTheBuiltInCodesMatch) {
  CodingJob job(75);
  HUFFENC* dc = &job.job->huff_dc[1];
  HUFFENC* ac = &job.job->huff_ac[1];
  EXPECT_FALSE(codes_match_coder_tables(dc, ac, 0));  // chrominance against luminance
  // A single changed code must be noticed. Each edit is undone before the next, so code and size
  // are tested separately.
  ++ac->code[0x31];
  EXPECT_FALSE(codes_match_coder_tables(dc, ac, 1));
  --ac->code[0x31];
  ++dc->size[11];
  EXPECT_FALSE(codes_match_coder_tables(dc, ac, 1));
  --dc->size[11];
  // Matching again shows that the refusals above came from the edits alone.
  EXPECT_TRUE(codes_match_coder_tables(dc, ac, 1));
}

}  // namespace
