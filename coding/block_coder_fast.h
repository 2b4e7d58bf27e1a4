// The fast form of encode_block's coding steps, for coefficients that are
// already quantised (coding/fdct_sse2.h): the DC difference, then only the
// non-zero AC coefficients, found in zigzag order through a 64-bit mask, each
// with its run/size code and additional bits in one write to the BitWriter.
// ZRL and EOB as in encode_block; the same bits, in the same order.
#pragma once

#include <bit>
#include <cstdint>

#include "plugin/jpgstate.h"
#include "stream/bit_writer.h"

namespace block_coder_detail {

// The zigzag sequence of T.81 Figure A.6, walked diagonal by diagonal.
constexpr auto make_zigzag() {
  struct Order {
    int8_t natural[64];  // zigzag position -> row-major index
    int8_t zigzag[64];   // row-major index -> zigzag position
  } order{};
  int i = 0;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    for (int step = 0; step <= diagonal; ++step) {
      // Even diagonals run up and to the right, odd ones down and to the left.
      const int row = diagonal % 2 == 0 ? diagonal - step : step;
      const int col = diagonal - row;
      if (row > 7 || col > 7) continue;
      order.natural[i] = static_cast<int8_t>(row * 8 + col);
      order.zigzag[row * 8 + col] = static_cast<int8_t>(i);
      ++i;
    }
  }
  return order;
}
inline constexpr auto zigzag = make_zigzag();

// For each row r of a block and each byte of row-r non-zero flags, the same
// flags at their zigzag positions.
constexpr auto make_row_masks() {
  struct Masks {
    uint64_t row[8][256];
  } masks{};
  for (int r = 0; r < 8; ++r) {
    for (int byte = 0; byte < 256; ++byte) {
      uint64_t m = 0;
      for (int c = 0; c < 8; ++c) {
        if ((byte >> c) & 1) m |= uint64_t{1} << zigzag.zigzag[r * 8 + c];
      }
      masks.row[r][byte] = m;
    }
  }
  return masks;
}
inline constexpr auto row_masks = make_row_masks();

}  // namespace block_coder_detail

// Bit k of a row-major mask moved to the zigzag position of index k.
inline uint64_t zigzag_mask(uint64_t natural) {
  using block_coder_detail::row_masks;
  uint64_t m = 0;
  for (int r = 0; r < 8; ++r) m |= row_masks.row[r][(natural >> (8 * r)) & 0xFF];
  return m;
}

// Row-major index of zigzag position i.
inline int zigzag_natural(int i) { return block_coder_detail::zigzag.natural[i]; }

// The size category and the additional bits of a non-zero value: s bits of
// v, or of v - 1 for a negative v.
struct Magnitude {
  uint32_t size;
  uint32_t bits;
};
inline Magnitude magnitude_of(int32_t v) {
  const auto sign = static_cast<uint32_t>(v >> 31);  // all ones for a negative value
  const uint32_t abs = (static_cast<uint32_t>(v) ^ sign) - sign;
  const auto size = static_cast<uint32_t>(std::bit_width(abs));
  const uint32_t bits = (static_cast<uint32_t>(v) + sign) & ((uint32_t{1} << size) - 1u);
  return {size, bits};
}

// Codes one block: q holds the quantised coefficients row-major (q[0] the
// DC value), natural_mask their non-zero flags.
inline void code_block_fast(BitWriter& out, const int16_t* q, uint64_t natural_mask, int32_t* predictor,
                            const HUFFENC* dc_table, const HUFFENC* ac_table) {
  BitWriter::Cursor c = out.cursor();
  const int32_t dc = q[0];
  const int32_t diff = dc - *predictor;
  *predictor = dc;
  if (diff == 0) {
    out.put(c, dc_table->code[0], dc_table->size[0]);
  } else {
    const Magnitude m = magnitude_of(diff);
    out.put(c, (uint32_t{dc_table->code[m.size]} << m.size) | m.bits, dc_table->size[m.size] + m.size);
  }

  uint64_t ac = zigzag_mask(natural_mask) & ~uint64_t{1};
  int last = 0;
  while (ac != 0) {
    const int position = std::countr_zero(ac);
    ac &= ac - 1;
    int run = position - last - 1;
    last = position;
    for (; run > 15; run -= 16) out.put(c, ac_table->code[0xF0], ac_table->size[0xF0]);
    const Magnitude m = magnitude_of(q[zigzag_natural(position)]);
    const uint32_t symbol = static_cast<uint32_t>(run) * 16u + m.size;
    out.put(c, (uint32_t{ac_table->code[symbol]} << m.size) | m.bits, ac_table->size[symbol] + m.size);
  }
  if (last != 63) out.put(c, ac_table->code[0x00], ac_table->size[0x00]);
  out.store(c);
}
