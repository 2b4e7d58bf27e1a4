// The SSE2 transforms against load_block + fdct_8x8 (classic) and
// load_block + fdct_8x8_precise (precise), and the fused transform
// and quantiser against the reference steps, on millions of blocks: random
// samples, random mixes of the extremes 0 and 255, and structured patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "coding/fdct.h"
#include "coding/fdct_avx2.h"
#include "platform/cpu_features.h"
#include "coding/fdct_sse2.h"
#include "coding/fdct_precise_sse2.h"
#include "coding/fdct_precise_avx2.h"
#include "coding/quantize.h"
#include "coding/zigzag.h"
#include "coding/quantize_simd.h"
#include "job/jpgstate.h"
#include "stream/header.h"
#include "tests/support/random.h"

namespace {

using testhost::Random;

// One block of samples in a buffer with the given pitch.
struct SampleBlock {
  // Wider than the 8 samples of a row, so a transform that stepped by 8 would read the zero bytes
  // between the rows and fail.
  static constexpr int32_t pitch = 24;
  uint8_t bytes[8 * pitch] = {};
  uint8_t& at(int r, int c) { return bytes[r * pitch + c]; }
};

// Runs one block through both arithmetics, each SSE2 transform against its scalar steps. The
// scalar transforms work in place on 32-bit values, while the SSE2 ones read the samples directly
// and give 16-bit results, so a coefficient that overflowed 16 bits would differ here. An ASSERT_
// ends only this helper; a caller that wants to stop must ask HasFatalFailure().
void expect_same_transform(const SampleBlock& block, const char* what, uint64_t n) {
  int32_t reference[64];
  load_block(block.bytes, reference, SampleBlock::pitch);
  fdct_8x8(reference);
  int16_t fast[64];
  fdct_8x8_sse2(block.bytes, SampleBlock::pitch, fast);
  for (int k = 0; k < 64; ++k) {
    ASSERT_EQ(fast[k], reference[k]) << what << " block " << n << " coefficient " << k;
  }
  int32_t precise[64];
  // Loaded again because fdct_8x8 has overwritten the first workspace.
  load_block(block.bytes, precise, SampleBlock::pitch);
  fdct_8x8_precise(precise);
  fdct_8x8_precise_sse2(block.bytes, SampleBlock::pitch, fast);
  for (int k = 0; k < 64; ++k) {
    ASSERT_EQ(fast[k], precise[k]) << what << " block " << n << " precise coefficient " << k;
  }
}

#if defined(NDEBUG)
constexpr uint64_t random_blocks = 2'000'000;
#else
constexpr uint64_t random_blocks = 300'000;  // sanitizer builds: fewer, same kinds
#endif

TEST(FdctSimd, RandomSamples) {
  Random random(1);
  SampleBlock block;
  for (uint64_t n = 0; n < random_blocks; ++n) {
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) block.at(r, c) = random.byte();
    expect_same_transform(block, "random", n);
    // The helper's ASSERT_ does not end the test; without this line a broken transform could be
    // reported for block after block, up to random_blocks times.
    if (HasFatalFailure()) return;
  }
}

TEST(FdctSimd, RandomMixesOfTheExtremes) {
  Random random(2);
  SampleBlock block;
  for (uint64_t n = 0; n < random_blocks; ++n) {
    // One draw decides all 64 samples: bit k sets row k / 8, column k % 8, so bit 10 is row 1,
    // column 2.
    const uint64_t bits = random.next();
    for (int k = 0; k < 64; ++k) block.at(k / 8, k % 8) = ((bits >> k) & 1) ? 255 : 0;
    expect_same_transform(block, "extremes", n);
    if (HasFatalFailure()) return;
  }
}

TEST(FdctSimd, StructuredPatterns) {
  // Patterns that drive single outputs to their largest magnitudes: every
  // sign pattern of a row repeated down the block, the same across, flat
  // blocks, single samples, checkerboards and ramps.
  SampleBlock block;
  uint64_t n = 0;
  for (int pattern = 0; pattern < 256; ++pattern) {
    for (int orientation = 0; orientation < 2; ++orientation) {
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
          // Orientation 0 takes the bit by column, which makes all rows alike; 1 takes it by row,
          // which makes all columns alike. Pattern 0x0F sets the left half to 255, then the upper
          // half.
          const int bit = orientation == 0 ? c : r;
          block.at(r, c) = ((pattern >> bit) & 1) ? 255 : 0;
        }
      expect_same_transform(block, "row pattern", n++);
    }
  }
  for (int rows = 0; rows < 256; ++rows) {
    for (int cols = 0; cols < 256; cols += 5) {
      // 255 where the row bit and the column bit differ. The XOR acts as a product of two signs:
      // the column pattern is repeated in each row and inverted wherever the row bit is set.
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) block.at(r, c) = (((rows >> r) ^ (cols >> c)) & 1) ? 255 : 0;
      expect_same_transform(block, "product pattern", n++);
    }
  }
  for (int v = 0; v < 256; ++v) {
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) block.at(r, c) = static_cast<uint8_t>(v);
    expect_same_transform(block, "flat", n++);
    for (int k = 0; k < 64; ++k) {
      // The background is laid afresh for each k, or the sample set for the previous k would still
      // be there.
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) block.at(r, c) = static_cast<uint8_t>(255 - v);
      // v against 255 - v runs from the widest step, 0 on 255, through nearly flat, 127 on 128, to
      // 255 on 0.
      block.at(k / 8, k % 8) = static_cast<uint8_t>(v);
      expect_same_transform(block, "single", n++);
    }
  }
  for (int step = 0; step < 37; ++step) {
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        // The mask wraps the ramp into a sawtooth: step 36 at the last sample is 36 * 8 * 9 =
        // 2592, which leaves 32.
        block.at(r, c) = static_cast<uint8_t>((step * (c + 1) * (r + 2)) & 255);
      }
    expect_same_transform(block, "ramp", n++);
  }
}

TEST(FdctSimd, TransformAndQuantiseTogetherMatchTheReferenceSteps) {
  Random random(3);
  auto job = std::make_unique<JPGSTATE>();
  SampleBlock block;
  for (uint64_t n = 0; n < random_blocks / 4; ++n) {
    const uint32_t quality = 1 + random.below(100);
    scale_qtables(job.get(), quality);
    const int t = static_cast<int>(n & 1);
    alignas(16) int16_t table[quant_table_entries];
    derive_quant_table(job->qtable[t], table);
    // Mostly smooth blocks, as pictures have, with some noise or extremes.
    const int base = random.byte(), slope_r = static_cast<int>(random.below(41)) - 20,
              slope_c = static_cast<int>(random.below(41)) - 20, noise = static_cast<int>(random.below(4) == 0 ? 256 : 8);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        // The noise is mostly -4..3, and -128..127 for about one block in four. The slopes alone
        // can leave the sample range, as base 200 with both slopes 20 reaches 480 in the last
        // corner, hence the clamp.
        int v = base + slope_r * r + slope_c * c + static_cast<int>(random.below(static_cast<uint32_t>(noise))) - noise / 2;
        block.at(r, c) = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    int32_t reference[64];
    load_block(block.bytes, reference, SampleBlock::pitch);
    fdct_8x8(reference);
    int16_t fast[64];
    const uint64_t mask = fdct_quantize_8x8_sse2(block.bytes, SampleBlock::pitch, table, fast);
    for (int i = 0; i < 64; ++i) {
      // fast and its mask are in row-major order, the quantiser table in zigzag order, so i picks
      // the divisor and k the coefficient.
      const int k = zigzag_order[i];
      const int32_t expected = quantize(reference[k], job->qtable[t][i]);
      ASSERT_EQ(fast[k], expected) << "block " << n << " position " << i;
      // The block coder is handed such a mask along with the coefficients, so a result that rounds
      // to 0 must not be flagged.
      ASSERT_EQ((mask >> k) & 1, expected != 0 ? 1u : 0u) << "block " << n << " position " << i;
    }
  }
}

TEST(FdctSimd, PairsOfBlocksInAvx2MatchTheReferenceSteps) {
  // GTEST_SKIP returns from the test, so no AVX2 instruction runs on a processor that would fault
  // on it.
  if (!cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this machine";
  Random random(4);
  auto job = std::make_unique<JPGSTATE>();
  constexpr int32_t pitch = 24;
  // Each row holds three blocks: a at column 0, its neighbour at 8 and the distant one at 16.
  uint8_t bytes[8 * pitch];
  for (uint64_t n = 0; n < random_blocks / 2; ++n) {
    const uint32_t quality = 1 + random.below(100);
    scale_qtables(job.get(), quality);
    const int t = static_cast<int>(n & 1);
    alignas(16) int16_t table[quant_table_entries];
    derive_quant_table(job->qtable[t], table);
    const int kind = static_cast<int>(random.below(3));
    for (uint8_t& b : bytes) b = kind == 0 ? random.byte() : kind == 1 ? (random.below(2) ? 255 : 0) : static_cast<uint8_t>(100 + random.below(9));
    // Two blocks side by side (as the luminance pairs) or apart (as Cb and Cr).
    const uint8_t* a = bytes;
    // When n is a multiple of 3, b is the third block, and the adjacent form then has a different
    // second block from the other two.
    const uint8_t* b = bytes + (n % 3 == 0 ? 16 : 8);
    // Two blocks to an array: entries 0..63 are the first, 64..127 the second, with one mask for
    // each.
    int16_t fast[128], zigzag[128], adjacent[128];
    uint64_t masks[2], zigzag_masks[2], adjacent_masks[2];
    fdct_quantize_8x8_pair_avx2(a, b, pitch, table, fast, masks);
    fdct_quantize_8x8_pair_zigzag_avx2(a, b, pitch, table, zigzag, zigzag_masks);
    // Always a and a + 8, whichever b the other two took.
    fdct_quantize_8x8_adjacent_pair_zigzag_avx2(a, pitch, table, adjacent, adjacent_masks);
    for (int which = 0; which < 2; ++which) {
      int32_t reference[64], beside[64];
      load_block(which == 0 ? a : b, reference, pitch);
      fdct_8x8(reference);
      load_block(a + 8 * which, beside, pitch);
      fdct_8x8(beside);
      for (int i = 0; i < 64; ++i) {
        const int k = zigzag_order[i];
        const int32_t expected = quantize(reference[k], job->qtable[t][i]);
        ASSERT_EQ(fast[64 * which + k], expected) << "pair " << n << " block " << which << " position " << i;
        ASSERT_EQ((masks[which] >> k) & 1, expected != 0 ? 1u : 0u) << "pair " << n << " block " << which;
        // In the zigzag forms both the value and its flag are found by i, in the row-major form
        // above by k.
        ASSERT_EQ(zigzag[64 * which + i], expected) << "zigzag pair " << n << " block " << which << " position " << i;
        ASSERT_EQ((zigzag_masks[which] >> i) & 1, expected != 0 ? 1u : 0u) << "zigzag pair " << n << " block " << which;
        const int32_t expected_beside = quantize(beside[k], job->qtable[t][i]);
        ASSERT_EQ(adjacent[64 * which + i], expected_beside) << "adjacent pair " << n << " block " << which << " position " << i;
        ASSERT_EQ((adjacent_masks[which] >> i) & 1, expected_beside != 0 ? 1u : 0u) << "adjacent pair " << n << " block " << which;
      }
    }
  }
}

// The precise pairs (apart, as Cb and Cr, and side by side, as luminance
// blocks) against load_block + fdct_8x8_precise and the division by 8q, in
// zigzag order.
TEST(FdctSimd, PrecisePairsInAvx2MatchTheReferenceSteps) {
  if (!cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this machine";
  Random random(6);
  auto job = std::make_unique<JPGSTATE>();
  constexpr int32_t pitch = 24;
  uint8_t bytes[8 * pitch];
  for (uint64_t n = 0; n < random_blocks / 2; ++n) {
    scale_qtables(job.get(), 1 + random.below(100));
    const uint8_t* const qtable = job->qtable[n & 1];
    PreciseQuantTable table;
    derive_precise_quant_table(qtable, &table);
    const int kind = static_cast<int>(random.below(3));
    for (uint8_t& b : bytes) b = kind == 0 ? random.byte() : kind == 1 ? (random.below(2) ? 255 : 0) : static_cast<uint8_t>(100 + random.below(9));
    const uint8_t* a = bytes;
    const uint8_t* b = bytes + 16;
    int16_t apart[128], adjacent[128];
    uint64_t apart_masks[2], adjacent_masks[2];
    fdct_quantize_8x8_precise_pair_zigzag_avx2(a, b, pitch, table, apart, apart_masks);
    fdct_quantize_8x8_precise_adjacent_pair_zigzag_avx2(a, pitch, table, adjacent, adjacent_masks);
    // Both forms in one table so that a single loop checks them; they share the first block and
    // differ in the second.
    const struct {
      const char* what;
      const uint8_t* second;
      const int16_t* q;
      const uint64_t* masks;
    } forms[] = {{"apart", b, apart, apart_masks}, {"adjacent", a + 8, adjacent, adjacent_masks}};
    for (const auto& form : forms) {
      for (int which = 0; which < 2; ++which) {
        int32_t reference[64];
        load_block(which == 0 ? a : form.second, reference, pitch);
        fdct_8x8_precise(reference);
        for (int i = 0; i < 64; ++i) {
          // The precise transform's coefficients carry a factor of 8 that the divisor takes out:
          // an entry of 16 divides by 128.
          const int32_t expected = quantize(reference[zigzag_order[i]], 8u * qtable[i]);
          ASSERT_EQ(form.q[64 * which + i], expected) << form.what << " pair " << n << " block " << which << " at " << i;
          ASSERT_EQ((form.masks[which] >> i) & 1, expected != 0 ? 1u : 0u) << form.what << " pair " << n << " block " << which;
        }
      }
    }
  }
}

// A table found in its row (as the job record holds it, at any 2-byte
// boundary, and after the record moved) transforms as the table itself.
TEST(FdctSimd, TablesFoundInTheirRowsGiveTheSameCoefficients) {
  Random random(5);
  auto job = std::make_unique<JPGSTATE>();
  scale_qtables(job.get(), 90);
  alignas(16) int16_t table[quant_table_entries];
  derive_quant_table(job->qtable[1], table);
  // Eight spare entries let the row begin at each of entries 0 to 7, which is every 2-byte
  // position within 16 bytes.
  alignas(16) int16_t rows[quant_room_entries + 8], moved_rows[quant_room_entries + 8];
  constexpr int32_t pitch = 16;
  uint8_t bytes[8 * pitch];
  for (int start = 0; start < 8; ++start) {
    derive_quant_reciprocals(job->qtable[1], rows + start);
    // The record moved by 8 bytes from where the tables were derived.
    int16_t* const room = moved_rows + (start + 4) % 8;
    std::memcpy(room, rows + start, quant_room_entries * sizeof(int16_t));
    // Looked up after the copy, because the table's aligned place depends on the address, and that
    // has shifted since the derivation.
    const int16_t* const found = placed_quant_table(room);
    for (int n = 0; n < 200; ++n) {
      for (uint8_t& b : bytes) b = random.byte();
      int16_t by_table[128], by_row[128];
      uint64_t masks_by_table[2], masks_by_row[2];
      // The single-block form fills the first 64 entries and the first mask only, so just those
      // are compared here.
      masks_by_table[0] = fdct_quantize_8x8_sse2(bytes, pitch, table, by_table);
      masks_by_row[0] = fdct_quantize_8x8_sse2(bytes, pitch, found, by_row);
      ASSERT_EQ(masks_by_row[0], masks_by_table[0]) << "row at entry " << start;
      for (int k = 0; k < 64; ++k) ASSERT_EQ(by_row[k], by_table[k]) << "row at entry " << start;
      // Leaves out only the pair forms; the SSE2 comparison above has already run for this n.
      if (!cpu_has_avx2()) continue;
      for (const int form : {0, 1, 2}) {
        if (form == 2) {
          fdct_quantize_8x8_adjacent_pair_zigzag_avx2(bytes, pitch, table, by_table, masks_by_table);
          fdct_quantize_8x8_adjacent_pair_zigzag_avx2(bytes, pitch, found, by_row, masks_by_row);
        } else if (form == 1) {
          fdct_quantize_8x8_pair_zigzag_avx2(bytes, bytes + 8, pitch, table, by_table, masks_by_table);
          fdct_quantize_8x8_pair_zigzag_avx2(bytes, bytes + 8, pitch, found, by_row, masks_by_row);
        } else {
          fdct_quantize_8x8_pair_avx2(bytes, bytes + 8, pitch, table, by_table, masks_by_table);
          fdct_quantize_8x8_pair_avx2(bytes, bytes + 8, pitch, found, by_row, masks_by_row);
        }
        for (int w = 0; w < 2; ++w) ASSERT_EQ(masks_by_row[w], masks_by_table[w]) << "row at entry " << start;
        // Table and row go through the same form, so the order of the entries, row-major for form
        // 0 and zigzag for 1 and 2, does not matter here.
        for (int k = 0; k < 128; ++k) ASSERT_EQ(by_row[k], by_table[k]) << "row at entry " << start;
      }
    }
  }
}

}  // namespace
