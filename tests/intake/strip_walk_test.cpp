// The quantiser tables the fast strip walks take once per strip: found at
// their rows' 16-byte boundaries in the record as it lies now, also after
// the record moved by 8 bytes since the tables were derived (the host may
// move an unlocked record, which is only 8-byte aligned).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "coding/quantize_simd.h"
#include "intake/strip_walk.h"
#include "job/jpgstate.h"

namespace {

TEST(StripWalk, QuantTablesFoundWhereverTheRecordMoved) {
  uint8_t zigzag[2][64];
  alignas(16) int16_t expected[2][quant_table_entries];
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < 64; ++i) zigzag[t][i] = static_cast<uint8_t>(1 + (5 * i + 77 * t) % 255);
    derive_quant_table(zigzag[t], expected[t]);
  }
  // Room for a record at every 8-byte start within 16 bytes.
  std::vector<uint64_t> space(sizeof(JPGSTATE) / 8 + 4);
  std::vector<uint64_t> moved_space(sizeof(JPGSTATE) / 8 + 4);
  const auto at = [](std::vector<uint64_t>& s, int start) {
    auto* base = reinterpret_cast<unsigned char*>(s.data());
    const size_t to_16 = (16 - reinterpret_cast<uintptr_t>(base) % 16) % 16;
    return base + to_16 + 8 * start;
  };
  for (int start = 0; start < 2; ++start) {
    auto* job = reinterpret_cast<JPGSTATE*>(at(space, start));
    for (int t = 0; t < 2; ++t) derive_quant_reciprocals(zigzag[t], job->stages.quant_mul[t]);
    for (int moved_start = 0; moved_start < 2; ++moved_start) {
      auto* moved = reinterpret_cast<JPGSTATE*>(at(moved_space, moved_start));
      std::memcpy(static_cast<void*>(moved), static_cast<const void*>(job), sizeof(JPGSTATE));
      for (int strip = 0; strip < 2; ++strip) {  // the first strip after the move, then one more
        const strip_walk::QuantTables tables = strip_walk::quant_tables(moved);
        for (int t = 0; t < 2; ++t) {
          ASSERT_EQ(reinterpret_cast<uintptr_t>(tables.of[t]) % 16, 0u);
          ASSERT_GE(tables.of[t], moved->stages.quant_mul[t]);
          ASSERT_LE(tables.of[t] + quant_table_entries, moved->stages.quant_mul[t] + quant_room_entries - 1);
          for (int k = 0; k < quant_table_entries; ++k) {
            ASSERT_EQ(tables.of[t][k], expected[t][k])
                << "table " << t << " derived at " << start << ", moved to " << moved_start << ", strip " << strip;
          }
        }
      }
    }
  }
}

}  // namespace
