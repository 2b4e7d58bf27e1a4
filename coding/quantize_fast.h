// The fast quantiser: (|c| + q/2) / q, which is |c| / q rounded half up, by
// two unsigned multiplications that keep the high 16 bits of each product
// and a rounding average, with the sign restored after. For q with
// j = ceil(log2 q), M = ceil(2^(13 + j) / q) and S = 2^(15 - j):
//   y = ((|c| << 5) * M >> 16) * S >> 16,  which is floor(2 |c| / q),
//   (y + 1) >> 1,                          which is floor(|c| / q + 1/2).
// The first line is exact for every |c| below 2048 (coefficients of 8-bit
// samples stay within 1024 or so): y = floor(2 |c| M / 2^(13 + j)), and the
// error 2 |c| (M q - 2^(13 + j)) stays below 2^(13 + j). The second holds for
// any real 2 |c| / q; and floor(|c| / q + 1/2) is (|c| + q/2) / q for odd q
// as for even. Per row of coefficients that is five SIMD steps, two of them
// reading the table, and no 32-bit products.
//
// A table in this form: 128 entries, row-major (natural) order, M of
// coefficient k at [k] (1..16384) and S at [64 + k] (128..32768, read
// unsigned). It sits at a 16-byte boundary, so that SSE2 reads its rows
// as memory operands; the job record is only 8-byte aligned, so each table
// there has a row with room to spare and lies at that row's first 16-byte
// boundary (quant_table_in).
#pragma once

#include <cstdint>

constexpr int quant_table_entries = 128;
// Entries of a row that holds one table at its first 16-byte boundary,
// wherever the (2-byte aligned) row starts.
constexpr int quant_room_entries = quant_table_entries + 8;

// The table in a row of quant_room_entries.
inline int16_t* quant_table_in(int16_t* room) {
  return reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(room) + 15u) & ~uintptr_t{15});
}
inline const int16_t* quant_table_in(const int16_t* room) {
  return reinterpret_cast<const int16_t*>((reinterpret_cast<uintptr_t>(room) + 15u) & ~uintptr_t{15});
}

// From a scaled table in zigzag order (as qtable holds it) to a table in this
// form at `table` (16-byte aligned).
void derive_quant_table(const uint8_t* zigzag_table, int16_t* table);

// The same into a row of quant_room_entries (as JOBSTAGES::quant_mul holds
// them); `unused` is what the callers hand on from the form of the tables
// before this one.
inline void derive_quant_reciprocals(const uint8_t* zigzag_table, int16_t* room, int16_t* /* unused */) {
  derive_quant_table(zigzag_table, quant_table_in(room));
}

// Quantises 64 row-major coefficients with a table in this form, in SSE2.
void quantize_8x8_fast(const int16_t* coefficients, const int16_t* table, int16_t* out);

// One coefficient at row-major index k, as the SIMD quantiser computes it.
inline int32_t quantize_reciprocal(int32_t c, const int16_t* table, int k) {
  const uint32_t magnitude = c < 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c);
  const uint32_t m = static_cast<uint16_t>(table[k]), s = static_cast<uint16_t>(table[64 + k]);
  const uint32_t y = ((((magnitude << 5) & 0xFFFFu) * m >> 16) * s) >> 16;
  const auto q = static_cast<int32_t>((y + 1) >> 1);
  return c < 0 ? -q : q;
}
