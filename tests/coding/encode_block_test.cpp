// encode_block: the bits one block puts into the job's buffer, the predictor
// it leaves and the workspace it leaves, with the Annex K code tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coding/encode_block.h"
#include "coding/huffman.h"
#include "coding/quantize.h"
#include "coding/zigzag.h"
#include "stream/tables.h"
#include "tests/coding/bit_string.h"
#include "tests/coding/reference_dct.h"

namespace coding_test {
namespace {

using SampleBlock = std::array<uint8_t, 64>;

int32_t XDL_CDECL unexpected_write(uint32_t, const void*, uint32_t count) {
  ADD_FAILURE() << "the sink handed " << count << " bytes to the host";
  return static_cast<int32_t>(count);
}

// A job record with a buffer far larger than any block's bits, so everything
// put stays in out_buf, and the four Annex K tables derived.
class EncodeBlock : public ::testing::Test {
 protected:
  void SetUp() override { start_over(); }

  // A fresh record and an empty buffer, as when a job begins.
  void start_over() {
    *job_ = JPGSTATE{};
    std::fill(out_.begin(), out_.end(), uint8_t{0});
    procs_.write = unexpected_write;
    job_->io_procs = &procs_;
    job_->out_buf = out_.data();
    job_->out_size = static_cast<uint32_t>(out_.size());
    job_->bit_pos = 8;
    derive_huffman(dc_luma_bits, dc_luma_huffval, &job_->huff_dc[0]);
    derive_huffman(dc_chroma_bits, dc_chroma_huffval, &job_->huff_dc[1]);
    derive_huffman(ac_luma_bits, ac_luma_huffval, &job_->huff_ac[0]);
    derive_huffman(ac_chroma_bits, ac_chroma_huffval, &job_->huff_ac[1]);
  }

  // Loads the samples as the strip walk does (minus 128) and codes them.
  void encode(const SampleBlock& samples, const uint8_t* qtable, int table = 0) {
    for (int i = 0; i < 64; ++i) job_->block[i] = samples[i] - 128;
    encode_block(job_->block, qtable, &job_->huff_dc[table], &job_->huff_ac[table],
                 &job_->dc_pred[table], job_.get());
  }

  std::vector<uint8_t> out_ = std::vector<uint8_t>(4096);
  XDLFILEPROCS procs_{};
  std::unique_ptr<JPGSTATE> job_ = std::make_unique<JPGSTATE>();  // zeroed
};

SampleBlock flat(uint8_t sample) {
  SampleBlock s;
  s.fill(sample);
  return s;
}

std::array<uint8_t, 64> filled(uint8_t q) {
  std::array<uint8_t, 64> t;
  t.fill(q);
  return t;
}

// Flat blocks: DC 8 x (sample - 128) and every AC coefficient exactly 0.
TEST_F(EncodeBlock, DcDifferenceCategoryAndBits) {
  struct Case {
    int table;  // 0 luminance, 1 chrominance
    int32_t predictor;
    uint8_t sample;
    uint8_t q0;
    int32_t diff;
    const char* bits;  // category code, additional bits, EOB
  };
  const Case cases[] = {
      {0, 0, 128, 8, 0, "00" "" "1010"},
      {0, 7, 135, 8, 0, "00" "" "1010"},
      {0, 0, 129, 8, 1, "010" "1" "1010"},
      {0, 0, 127, 8, -1, "010" "0" "1010"},
      {0, 0, 130, 8, 2, "011" "10" "1010"},
      {0, 0, 131, 8, 3, "011" "11" "1010"},
      {0, 0, 126, 8, -2, "011" "01" "1010"},
      {0, 0, 125, 8, -3, "011" "00" "1010"},
      {0, 5, 131, 8, -2, "011" "01" "1010"},
      // The widest differences; the first byte is 0xFF and gets its 0x00.
      {0, -1024, 255, 1, 2040, "111111110" "11111111000" "1010"},
      {0, 1016, 0, 1, -2040, "111111110" "00000000111" "1010"},
      {1, 0, 128, 8, 0, "00" "" "00"},
      {1, 0, 129, 8, 1, "01" "1" "00"},
      {1, 0, 64, 16, -32, "111110" "011111" "00"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "table " << k.table << ", predictor " << k.predictor
                                      << ", sample " << int{k.sample} << ", q0 " << int{k.q0});
    start_over();
    std::array<uint8_t, 64> qtable = filled(8);
    qtable[0] = k.q0;
    job_->dc_pred[k.table] = k.predictor;
    encode(flat(k.sample), qtable.data(), k.table);

    EXPECT_EQ(coded_bits(*job_), k.bits);
    EXPECT_EQ(job_->dc_pred[k.table], k.predictor + k.diff) << "the quantised DC";
    EXPECT_EQ(job_->dc_pred[1 - k.table], 0);
    std::array<int32_t, 64> expected_block{};
    expected_block[0] = k.diff;
    EXPECT_EQ(std::to_array(job_->block), expected_block);
  }
}

TEST_F(EncodeBlock, PredictorCarriesFromBlockToBlock) {
  const std::array<uint8_t, 64> qtable = filled(8);
  for (uint8_t sample : {131, 131, 126, 128}) encode(flat(sample), qtable.data());
  // Quantised DC 3, 3, -2, 0: differences 3, 0, -5, 2.
  EXPECT_EQ(coded_bits(*job_), "011" "11" "1010"
                               "00" "1010"
                               "100" "010" "1010"
                               "011" "10" "1010");
  EXPECT_EQ(job_->dc_pred[0], 0);
}

// The expected bits of one block, symbol by symbol.
struct Expected {
  const HUFFENC& dc;
  const HUFFENC& ac;
  std::string bits;

  Expected& diff(int32_t d) {
    bits += code_of(dc, category_of(d)) + additional_bit_string(d);
    return *this;
  }
  Expected& coefficient(int run, int32_t v) {
    bits += code_of(ac, run * 16 + category_of(v)) + additional_bit_string(v);
    return *this;
  }
  Expected& zrl() {
    bits += code_of(ac, 0xF0);
    return *this;
  }
  Expected& eob() {
    bits += code_of(ac, 0x00);
    return *this;
  }
};

// Blocks whose exact coefficients are known (see the DCT tests), coded with
// q = 1 or with distinct table entries at the coefficients' zigzag positions,
// so that looking the entry up by row-major index would give other values.
TEST_F(EncodeBlock, KnownBlocksCodeTheirCoefficientsInZigzagOrder) {
  const uint8_t alternating[8] = {255, 0, 0, 255, 255, 0, 0, 255};
  SampleBlock left_half{}, columns{};
  for (int i = 0; i < 64; ++i) {
    left_half[i] = i % 8 < 4 ? 255 : 0;
    columns[i] = alternating[i % 8];
  }
  std::array<uint8_t, 64> spread = filled(1);
  spread[1] = 3;   // S(0,1) =  924 -> 308
  spread[6] = 4;   // S(0,3) = -324 -> -81
  spread[15] = 2;  // S(0,5) =  217 -> 109, a half away from zero
  spread[28] = 8;  // S(0,7) = -184 -> -23
  const std::array<uint8_t, 64> ones = filled(1);

  struct Case {
    const char* name;
    const SampleBlock& samples;
    const std::array<uint8_t, 64>& qtable;
    std::vector<std::pair<int, int32_t>> workspace;  // row-major index, value
    std::function<void(Expected&)> expect;
  };
  const Case cases[] = {
      {"left half 255, q 1", left_half, ones,
       {{0, -4}, {1, 924}, {3, -324}, {5, 217}, {7, -184}},
       [](Expected& e) {
         e.diff(-4).coefficient(0, 924).coefficient(4, -324).coefficient(8, 217);
         e.coefficient(12, -184).eob();
       }},
      {"left half 255, entries by zigzag position", left_half, spread,
       {{0, -4}, {1, 308}, {3, -81}, {5, 109}, {7, -23}},
       [](Expected& e) {
         e.diff(-4).coefficient(0, 308).coefficient(4, -81).coefficient(8, 109);
         e.coefficient(12, -23).eob();
       }},
      {"largest AC value, category 10", columns, ones, {{0, -4}, {4, 1020}},
       [](Expected& e) { e.diff(-4).coefficient(13, 1020).eob(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    start_over();
    job_->dc_pred[0] = 0;
    encode(k.samples, k.qtable.data());
    Expected expected{job_->huff_dc[0], job_->huff_ac[0], ""};
    k.expect(expected);
    EXPECT_EQ(coded_bits(*job_), expected.bits);
    std::array<int32_t, 64> expected_block{};
    for (auto [index, value] : k.workspace) expected_block[index] = value;
    EXPECT_EQ(std::to_array(job_->block), expected_block);
    EXPECT_EQ(job_->dc_pred[0], -4);
  }
}

// Samples whose exact DCT is the wanted coefficients to within the rounding of
// the samples (checked here, at most 4 off), so a table entry of 100 at the
// wanted positions and 255 elsewhere quantises to exactly wanted / 100.
SampleBlock samples_for(const Coefficients& wanted) {
  const auto values = reference_idct(wanted);
  SampleBlock samples{};
  Samples shifted{};
  for (int i = 0; i < 64; ++i) {
    const long s = std::lround(values[i] + 128);
    EXPECT_TRUE(s >= 0 && s <= 255) << "sample " << i << " out of range: " << s;
    samples[i] = static_cast<uint8_t>(s);
    shifted[i] = samples[i] - 128;
  }
  const Coefficients got = reference_fdct(shifted);
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(got[i], wanted[i], 4.0) << "coefficient " << i;
  return samples;
}

// Runs of zeros between and after the values: ZRL for each full 16 before a
// value, one EOB for any trailing run, none when position 63 is a value.
TEST_F(EncodeBlock, ZeroRunsZrlAndEob) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int32_t>> values;  // zigzag position, quantised value
    std::function<void(Expected&)> expect;
  };
  const Case cases[] = {
      {"value at 1, then 62 zeros: one EOB, no ZRL", {{1, 2}},
       [](Expected& e) { e.coefficient(0, 2).eob(); }},
      {"15 zeros: run 15 without ZRL", {{16, -1}},
       [](Expected& e) { e.coefficient(15, -1).eob(); }},
      {"16 zeros: one ZRL, then run 0", {{17, 2}},
       [](Expected& e) { e.zrl().coefficient(0, 2).eob(); }},
      {"17 zeros: one ZRL, then run 1", {{18, -2}},
       [](Expected& e) { e.zrl().coefficient(1, -2).eob(); }},
      {"32 zeros: two ZRLs, then run 0", {{33, 3}},
       [](Expected& e) { e.zrl().zrl().coefficient(0, 3).eob(); }},
      {"62 zeros, value at 63: three ZRLs, run 14, no EOB", {{63, -3}},
       [](Expected& e) { e.zrl().zrl().zrl().coefficient(14, -3); }},
      {"values at 1 and 63: run 61 between, no EOB", {{1, 1}, {63, 1}},
       [](Expected& e) { e.coefficient(0, 1).zrl().zrl().zrl().coefficient(13, 1); }},
      {"value at 62, then one zero: EOB", {{62, 1}},
       [](Expected& e) { e.zrl().zrl().zrl().coefficient(13, 1).eob(); }},
      {"several values, runs 1, 0, 3", {{2, -3}, {3, 2}, {7, 1}},
       [](Expected& e) { e.coefficient(1, -3).coefficient(0, 2).coefficient(3, 1).eob(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    start_over();
    Coefficients wanted{};
    std::array<uint8_t, 64> qtable = filled(255);
    std::array<int32_t, 64> expected_block{};
    for (auto [position, value] : k.values) {
      wanted[zigzag_order[position]] = 100.0 * value;
      qtable[position] = 100;
      expected_block[zigzag_order[position]] = value;
    }
    encode(samples_for(wanted), qtable.data());

    Expected expected{job_->huff_dc[0], job_->huff_ac[0], ""};
    expected.diff(0);
    k.expect(expected);
    EXPECT_EQ(coded_bits(*job_), expected.bits);
    EXPECT_EQ(std::to_array(job_->block), expected_block);
  }
}

}  // namespace
}  // namespace coding_test
