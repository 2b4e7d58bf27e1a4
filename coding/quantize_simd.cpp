#include "coding/quantize_simd.h"

#include <bit>
#include <cstring>

#include "coding/zigzag.h"
#include "job/jpgstate.h"

// The job record's rows are wide enough for a table at their first 16-byte boundary.
static_assert(sizeof(JOBSTAGES::quant_mul[0]) >= quant_room_entries * sizeof(int16_t));

void derive_quant_table(const uint8_t* zigzag_table, int16_t* table) {
  for (int i = 0; i < 64; ++i) {
    const int k = zigzag_order[i];
    const uint32_t q = zigzag_table[i] == 0 ? 1u : zigzag_table[i];  // tables hold 1..255
    const int j = std::bit_width(q - 1);                              // ceil(log2 q)
    const uint32_t m = ((uint32_t{1} << (13 + j)) + q - 1) / q;
    table[k] = static_cast<int16_t>(m);
    table[64 + k] = static_cast<int16_t>(static_cast<uint16_t>(uint32_t{1} << (15 - j)));
  }
}

void derive_quant_reciprocals(const uint8_t* zigzag_table, int16_t* room) {
  derive_quant_table(zigzag_table, quant_table_in(room));
  room[quant_room_entries - 1] = quant_row_placement(room);
}

const int16_t* move_quant_table(int16_t* room) {
  const int was = room[quant_room_entries - 1];           // the address mod 16 then
  const int16_t* const from = room + (16 - was) % 16 / 2;  // its first boundary then
  int16_t* const to = quant_table_in(room);
  std::memmove(to, from, quant_table_entries * sizeof(int16_t));
  room[quant_room_entries - 1] = quant_row_placement(room);
  return to;
}
