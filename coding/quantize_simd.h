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
// as memory operands.
//
// In the job record, which is only 8-byte aligned, each table has a row of
// quant_room_entries and lies at the row's first 16-byte boundary; the
// row's last entry (never under the table) holds the row's address mod 16
// when the table was put there. The host may move an unlocked record, and a
// move can change that, so the entry points that take a row check it and
// move the table to the row's new boundary first if it changed.
#pragma once

#include <cstdint>

#include "platform/isa_form.h"

constexpr int quant_table_entries = 128;
constexpr int quant_room_entries = quant_table_entries + 8;

// From a scaled table in zigzag order (as qtable holds it) to a table in this
// form at `table` (16-byte aligned).
void derive_quant_table(const uint8_t* zigzag_table, int16_t* table);

// The same into a row of quant_room_entries (as JOBSTAGES::quant_mul holds
// them), with its placement.
void derive_quant_reciprocals(const uint8_t* zigzag_table, int16_t* room);

// The table of a row moved to the row's current boundary, its placement
// updated: needed only after the record moved.
const int16_t* move_quant_table(int16_t* room);

// The inline code, named for the form of the file that includes it
// (platform/isa_form.h).
inline namespace KVJF_FORM {

// The first 16-byte boundary in a row.
inline const int16_t* quant_table_in(const int16_t* room) {
  return reinterpret_cast<const int16_t*>((reinterpret_cast<uintptr_t>(room) + 15u) & ~uintptr_t{15});
}
inline int16_t* quant_table_in(int16_t* room) {
  return reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(room) + 15u) & ~uintptr_t{15});
}

// A row's address mod 16, as its last entry records it.
inline int16_t quant_row_placement(const int16_t* room) {
  return static_cast<int16_t>(reinterpret_cast<uintptr_t>(room) & 15u);
}

// Whether a row's table is at the row's current 16-byte boundary.
inline bool quant_table_in_place(const int16_t* room) {
  return room[quant_room_entries - 1] == quant_row_placement(room);
}

// A row's table where it lies now, moved first if the record moved.
inline const int16_t* placed_quant_table(int16_t* room) {
  return quant_table_in_place(room) ? quant_table_in(room) : move_quant_table(room);
}

// One coefficient at row-major index k, as the SIMD quantiser computes it.
inline int32_t quantize_reciprocal(int32_t c, const int16_t* table, int k) {
  const uint32_t magnitude = c < 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c);
  const uint32_t m = static_cast<uint16_t>(table[k]), s = static_cast<uint16_t>(table[64 + k]);
  const uint32_t y = ((((magnitude << 5) & 0xFFFFu) * m >> 16) * s) >> 16;
  const auto q = static_cast<int32_t>((y + 1) >> 1);
  return c < 0 ? -q : q;
}

}  // namespace KVJF_FORM
