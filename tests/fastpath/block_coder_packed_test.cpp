// The packed block coder against the coding rule written out with put_bits:
// every AC symbol (each run before each value of -1023..1023, alone and
// followed by a second symbol, with both tables), random and extreme
// coefficient patterns in both coefficient orders, and blocks of samples
// through the fast transform at every tenth quality.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "coding/block_coder_packed.h"
#include "coding/fdct_sse2.h"
#include "coding/huffman.h"
#include "coding/quantize.h"
#include "coding/quantize_fast.h"
#include "plugin/jpgstate.h"
#include "stream/bit_packer.h"
#include "stream/bitsink.h"
#include "stream/header.h"
#include "stream/tables.h"
#include "tests/fastpath/fast_job.h"
#include "tests/support/test_host.h"

namespace {

using fastpath_test::Random;

// One encoder state with its own recorded output and the tables for one quality. The coders under
// test and the plain rule each get their own, so the two byte streams can be compared. The job
// holds a raw pointer into buffer, which must not be resized.
struct CodingJob {
  explicit CodingJob(uint32_t quality) : buffer(1 << 16), job(std::make_unique<JPGSTATE>()) {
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
    // Runs after scale_qtables and derive_huffman because it derives the fast stages' reciprocals
    // and packed codes from their results.
    for (int t = 0; t < 2; ++t) {
      derive_quant_reciprocals(job->qtable[t], job->quant_mul[t], job->quant_half[t]);
      EXPECT_TRUE(derive_packed_ac_codes(&job->huff_ac[t], job->ac_codes[t]));
      EXPECT_TRUE(packed_dc_fits(&job->huff_dc[t]));
    }
  }
  // Table and predictor are picked separately. The predictor goes in by address, so the coder's
  // update carries over to the next block.
  PackedTables tables(int table, int component) {
    return {&job->huff_dc[table], &job->huff_ac[table], job->ac_codes[table], &job->dc_pred[component]};
  }
  std::vector<uint8_t> stream() {
    // Ends the stream, so call this once, after any packer on the job has been synced.
    final_flush(job.get());
    return output.bytes;
  }
  testhost::RecordingOutput output;
  std::vector<uint8_t> buffer;
  std::unique_ptr<JPGSTATE> job;
};

// The coding of quantised coefficients (row-major) written out.
void code_plainly(JPGSTATE* job, const int16_t* q, int32_t* predictor, const HUFFENC* dc, const HUFFENC* ac) {
  const int32_t diff = q[0] - *predictor;
  *predictor = q[0];
  // A difference of -3 has category 2: the code for 2 goes out, then two additional bits. Category
  // 0 has no additional bits.
  const int32_t s = size_category(diff);
  put_bits(job, dc->code[s], dc->size[s]);
  if (s > 0) put_bits(job, additional_bits(diff), s);
  int run = 0;
  for (int i = 1; i < 64; ++i) {
    const int32_t v = q[zigzag_order[i]];
    if (v == 0) {
      ++run;
      continue;
    }
    // A symbol holds a run of at most 15. With 35 zeros before the value 5, two ZRLs bring the run
    // down to 3, and the symbol is 3 * 16 + 3 = 51.
    for (; run > 15; run -= 16) put_bits(job, ac->code[0xF0], ac->size[0xF0]);
    const int32_t size = size_category(v);
    put_bits(job, ac->code[run * 16 + size], ac->size[run * 16 + size]);
    put_bits(job, additional_bits(v), size);
    run = 0;
  }
  // Zeros left at the end become one EOB. If coefficient 63 is nonzero the run is 0 here and no
  // EOB is coded.
  if (run > 0) put_bits(job, ac->code[0], ac->size[0]);
}

// Codes row-major q through both coders, the packed one in the given order.
class Pair {
 public:
  Pair() : reference_(75), fast_(75), packer_(std::make_unique<BitPacker>(fast_.job.get())) {}

  void code(const int16_t* q, int table, int component, bool zigzag_order_in) {
    code_plainly(reference_.job.get(), q, &reference_.job->dc_pred[component], &reference_.job->huff_dc[table],
                 &reference_.job->huff_ac[table]);
    BitPacker::Cursor c = packer_->cursor();
    // The flag bits follow the order of the coefficients passed: bit i is zigzag position i in
    // this branch, and bit k is row-major index k in the other.
    if (zigzag_order_in) {
      int16_t zigzag[64];
      uint64_t flags = 0;
      for (int i = 0; i < 64; ++i) {
        zigzag[i] = q[zigzag_order[i]];
        flags |= static_cast<uint64_t>(zigzag[i] != 0) << i;
      }
      code_block_packed<CoefficientOrder::zigzag>(zigzag, flags, fast_.tables(table, component), c);
    } else {
      uint64_t flags = 0;
      for (int k = 0; k < 64; ++k) flags |= static_cast<uint64_t>(q[k] != 0) << k;
      code_block_packed(q, flags, fast_.tables(table, component), c);
    }
    // The coder advanced a separate cursor, so it is stored back before the packer drains.
    packer_->store(c);
    packer_->drain(true);
    // Every 59th block the packer is synced to the job and replaced, so the stream must also
    // continue correctly from the state kept in the job.
    if (++blocks_ % 59 == 0) {
      packer_->sync();
      packer_ = std::make_unique<BitPacker>(fast_.job.get());
    }
  }
  void expect_same(const char* what) {
    ASSERT_EQ(fast_.job->dc_pred[0], reference_.job->dc_pred[0]) << what;
    // Bits still held by the packer must reach the job before stream() flushes it. The assertions
    // only leave this helper, which is why callers in loops check HasFatalFailure.
    packer_->sync();
    ASSERT_EQ(fast_.stream(), reference_.stream()) << what;
  }

 private:
  CodingJob reference_, fast_;
  std::unique_ptr<BitPacker> packer_;
  int blocks_ = 0;
};

TEST(BlockCoderPacked, EveryAcSymbol) {
  // Value v at zigzag position p (every run before it), then, in every
  // other block, a second value further on: each symbol alone, ahead of
  // EOB, and paired with another.
  Random random(61);
  for (int table = 0; table < 2; ++table) {
    Pair pair;
    // 63 positions times 2046 values make 128,898 blocks for each table.
    for (int position = 1; position < 64; ++position) {
      for (int v = -1023; v <= 1023; ++v) {
        if (v == 0) continue;
        int16_t q[64] = {};
        q[0] = static_cast<int16_t>(static_cast<int32_t>(random.below(2047)) - 1023);
        q[zigzag_order[position]] = static_cast<int16_t>(v);
        // Odd values get the second coefficient; position 63 has nothing after it. From position
        // 60 the draw is 0..2, giving 61..63.
        if (v % 2 != 0 && position < 63) {
          const int later = position + 1 + static_cast<int>(random.below(static_cast<uint32_t>(63 - position)));
          // Setting the low bit turns a drawn 0 into 1, so the second value is nonzero, and it
          // stays within -1023..1023.
          q[zigzag_order[later]] = static_cast<int16_t>((static_cast<int32_t>(random.below(2047)) - 1023) | 1);
        }
        pair.code(q, table, 0, v % 4 == 0 || v % 4 == 1);
      }
    }
    pair.expect_same(table == 0 ? "luminance" : "chrominance");
    if (HasFatalFailure()) return;
  }
}

TEST(BlockCoderPacked, EveryDcDifference) {
  // Differences -2047..2047 (every category 0..11), each after a block
  // whose DC sets the predictor, with and without AC coefficients.
  for (int table = 0; table < 2; ++table) {
    Pair pair;
    for (int diff = -2047; diff <= 2047; ++diff) {
      // Starting at the far end keeps both DC values within -1024..1023: -1024 + 2047 = 1023, and
      // 1023 - 2047 = -1024.
      const int16_t start = static_cast<int16_t>(diff > 0 ? -1024 : 1023);
      int16_t q[64] = {};
      q[0] = start;
      // Leaves both predictors at start, so the next block codes exactly diff.
      pair.code(q, table, 1, false);
      q[0] = static_cast<int16_t>(start + diff);
      // Every third difference also gets one AC value, at a position in 1..32. A diff of 6 puts 2
      // | 1 = 3 at position 7.
      if (diff % 3 == 0) q[zigzag_order[1 + (diff & 31)]] = static_cast<int16_t>((diff / 3) | 1);
      pair.code(q, table, 1, diff % 2 == 0);
    }
    pair.expect_same("dc");
    if (HasFatalFailure()) return;
  }
}

TEST(BlockCoderPacked, SyntheticCoefficientPatterns) {
  Random random(62);
  Pair pair;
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
        // Sets 16, 33, 50 and 63: 15 zeros come first, then two runs of 16, each needing one ZRL,
        // then 12 zeros.
        case 5: set = i % 17 == 16 || i == 63; break;  // runs of exactly 16 zeros
        // Draws afresh for each i, so a block may get no coefficient, one or several.
        default: set = i == 1 + static_cast<int>(random.below(63)); break;
      }
      if (!set) continue;
      const uint32_t category = 1 + random.below(10);
      // Picks a magnitude evenly within its category: category 3 gives 4 + 0..3, so 4..7, and
      // category 10 ends at 1023.
      int32_t v = static_cast<int32_t>((1u << (category - 1)) + random.below(1u << (category - 1)));
      if (pattern == 4 && random.below(2) == 0) v = 1023;
      q[zigzag_order[i]] = static_cast<int16_t>(random.below(2) ? v : -v);
    }
    const int table = static_cast<int>(random.below(2));
    pair.code(q, table, table, n % 2 == 0);
  }
  pair.expect_same("patterns");
}

TEST(BlockCoderPacked, BlocksOfSamplesCodeAlike) {
  Random random(63);
  constexpr int32_t pitch = 8;
  // Steps by 9 from 1 to 91, then by 1 up to 100, which makes 20 qualities.
  for (uint32_t quality = 1; quality <= 100; quality += quality < 90 ? 9 : 1) {
    CodingJob reference(quality), fast(quality);
    auto packer = std::make_unique<BitPacker>(fast.job.get());
    for (int n = 0; n < 3000; ++n) {
      uint8_t samples[64];
      const int kind = static_cast<int>(random.below(3));
      const int base = random.byte();
      for (int k = 0; k < 64; ++k) {
        // Noise, pure black and white, or a gentle ramp. The ramp spans base - 7 to base + 21, so
        // it is clamped below to stay in a byte.
        int v = kind == 0 ? random.byte() : kind == 1 ? (random.below(2) ? 255 : 0) : base + (k % 8) * 3 - (k / 8);
        samples[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      const int table = random.below(3) == 0 ? 1 : 0;
      int16_t q[64];
      // Both coders take the same q, so this compares the coding and not the transform's accuracy.
      // The packed coder also relies on the returned mask, and a bit that disagrees with q would
      // change its stream.
      const uint64_t mask = fdct_quantize_8x8(samples, pitch, fast.job->quant_mul[table], fast.job->quant_half[table], q);
      code_plainly(reference.job.get(), q, &reference.job->dc_pred[table], &reference.job->huff_dc[table],
                   &reference.job->huff_ac[table]);
      BitPacker::Cursor c = packer->cursor();
      code_block_packed(q, mask, fast.tables(table, table), c);
      packer->store(c);
      packer->drain(true);
    }
    packer->sync();
    ASSERT_EQ(fast.stream(), reference.stream()) << "quality " << quality;
  }
}

TEST(BlockCoderPacked, TablesTooLongForThePackerAreRefused) {
  HUFFENC table{};
  uint32_t codes[256];
  for (int s = 0; s < 256; ++s) table.size[s] = 16;
  EXPECT_FALSE(derive_packed_ac_codes(&table, codes));  // 16 bits and 11 more
  // The low four bits of a symbol count its additional bits, so every entry totals 26 bits: 26 + 0
  // up to 11 + 15.
  for (int s = 0; s < 256; ++s) table.size[s] = static_cast<uint8_t>(26 - (s & 15));
  EXPECT_TRUE(derive_packed_ac_codes(&table, codes));
  for (int s = 0; s <= 11; ++s) table.size[s] = static_cast<uint8_t>(27 - s);  // 16 bits and 11 more at most
  EXPECT_TRUE(packed_dc_fits(&table));
  // Category 11 now takes 17 + 11 = 28 bits, one more than the 27 just accepted.
  table.size[11] = static_cast<uint8_t>(table.size[11] + 1);
  EXPECT_FALSE(packed_dc_fits(&table));
}

}  // namespace
