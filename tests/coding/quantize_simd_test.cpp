// The reciprocal quantiser against quantize(): every coefficient of the
// reachable range and beyond with every table entry, and the real tables of
// every quality position by position.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "coding/fdct_sse2.h"
#include "coding/quantize.h"
#include "coding/quantize_simd.h"
#include "coding/quantize_sse2.h"
#include "coding/zigzag.h"
#include "job/jpgstate.h"
#include "stream/header.h"
#include "tests/support/random.h"

namespace {

// Coefficients of 8-bit samples lie within -1024..1024; the quantiser holds
// for every |c| below 2048.
constexpr int32_t widest = 2047;

TEST(QuantizeSimd, EveryCoefficientWithEveryTableEntry) {
  for (uint32_t q = 1; q <= 255; ++q) {
    uint8_t table[64];
    for (uint8_t& entry : table) entry = static_cast<uint8_t>(q);
    alignas(16) int16_t fast_table[quant_table_entries];
    derive_quant_table(table, fast_table);
    for (int32_t first = -widest; first <= widest; first += 64) {
      int16_t in[64], out[64];
      for (int k = 0; k < 64; ++k) in[k] = static_cast<int16_t>(first + k <= widest ? first + k : widest);
      quantize_8x8_sse2(in, fast_table, out);
      for (int k = 0; k < 64; ++k) {
        const int32_t expected = quantize(in[k], q);
        ASSERT_EQ(out[k], expected) << "c " << in[k] << " q " << q;
        ASSERT_EQ(quantize_reciprocal(in[k], fast_table, k), expected) << "c " << in[k] << " q " << q;
      }
    }
  }
}

TEST(QuantizeSimd, ScaledTablesOfEveryQualityPositionByPosition) {
  testhost::Random random(7);
  auto job = std::make_unique<JPGSTATE>();
  for (uint32_t quality = 0; quality <= 101; ++quality) {
    scale_qtables(job.get(), quality);
    for (int t = 0; t < 2; ++t) {
      alignas(16) int16_t fast_table[quant_table_entries];
      derive_quant_table(job->qtable[t], fast_table);
      for (int round = 0; round < 200; ++round) {
        int16_t in[64], out[64];
        for (int16_t& c : in) c = static_cast<int16_t>(static_cast<int32_t>(random.below(2049)) - 1024);
        quantize_8x8_sse2(in, fast_table, out);
        for (int i = 0; i < 64; ++i) {
          const int k = zigzag_order[i];
          ASSERT_EQ(out[k], quantize(in[k], job->qtable[t][i])) << "quality " << quality << " position " << i;
        }
      }
    }
  }
}

// The job record keeps each table in a row with room to spare: wherever the
// row starts, the table lies at a 16-byte boundary inside it; and where the
// row's bytes move (the host may move an unlocked record, to an address
// that differs mod 16), the table is found at the new boundary.
TEST(QuantizeSimd, TablesInTheirRowsWhereverTheRowStartsOrMoves) {
  uint8_t table[64];
  for (int i = 0; i < 64; ++i) table[i] = static_cast<uint8_t>(1 + 4 * i);
  alignas(16) int16_t expected[quant_table_entries];
  derive_quant_table(table, expected);
  alignas(16) int16_t rows[quant_room_entries + 8];
  alignas(16) int16_t moved_rows[quant_room_entries + 8];
  for (int start = 0; start < 8; ++start) {
    int16_t* const room = rows + start;
    for (int16_t& entry : rows) entry = -1;
    derive_quant_reciprocals(table, room);
    for (int moved_start = 0; moved_start < 8; ++moved_start) {
      int16_t* const moved = moved_rows + moved_start;
      std::memcpy(moved, room, quant_room_entries * sizeof(int16_t));
      for (int use = 0; use < 2; ++use) {  // moved on the first use, in place on the second
        const int16_t* const found = placed_quant_table(moved);
        ASSERT_TRUE(quant_table_in_place(moved));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(found) % 16, 0u);
        ASSERT_GE(found, moved);
        ASSERT_LE(found + quant_table_entries, moved + quant_room_entries - 1);
        for (int k = 0; k < quant_table_entries; ++k) {
          ASSERT_EQ(found[k], expected[k]) << "row at entry " << start << ", moved to " << moved_start;
        }
      }
    }
  }
}

}  // namespace
