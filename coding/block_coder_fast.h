// The fast form of encode_block's coding steps, for coefficients that are
// already quantised (coding/fdct_sse2.h): the DC difference, then only the
// non-zero AC coefficients, found in zigzag order through a 64-bit mask, each
// with its run/size code and additional bits in one write to the BitWriter.
// ZRL and EOB as in encode_block; the same bits, in the same order.
#pragma once

#include <bit>
#include <cstdint>

#include "coding/zigzag.h"
#include "job/jpgstate.h"
#include "stream/bit_writer.h"

namespace block_coder_detail {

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
        if ((byte >> c) & 1) m |= uint64_t{1} << zigzag_position.of[r * 8 + c];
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
inline uint32_t zigzag_natural(uint32_t i) { return zigzag_order[i]; }

namespace block_coder_detail {

// For each AC value v of -1023..1023 (quantised AC coefficients of 8-bit
// samples stay within 1020): its size category s in the high half and its
// s additional bits (those of v, or of v - 1 for a negative v) in the low half.
constexpr int32_t largest_ac = 1023;
constexpr auto make_magnitudes() {
  struct Table {
    uint32_t entry[2 * largest_ac + 1];
  } table{};
  for (int32_t v = -largest_ac; v <= largest_ac; ++v) {
    const uint32_t abs = static_cast<uint32_t>(v < 0 ? -v : v);
    uint32_t size = 0;
    while ((abs >> size) != 0) ++size;
    const uint32_t bits = static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((uint32_t{1} << size) - 1u);
    table.entry[v + largest_ac] = size << 16 | bits;
  }
  return table;
}
inline constexpr auto magnitudes = make_magnitudes();

}  // namespace block_coder_detail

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

// The AC table in the coder's form: for each symbol its code shifted left by
// the symbol's size category (the room for the additional bits), the code
// length plus that size in the top five bits. False, and nothing usable, when
// a code would not fit that form or EOB or ZRL has no code (never for the
// tables of T.81 Annex K): the BitWriter takes no empty writes.
inline bool derive_ac_codes(const HUFFENC* table, uint32_t* codes) {
  bool fits = table->size[0x00] != 0 && table->size[0xF0] != 0;
  for (uint32_t symbol = 0; symbol < 256; ++symbol) {
    const uint32_t s = symbol & 15u;
    const uint32_t length = table->size[symbol] + s;
    const uint32_t shifted = uint32_t{table->code[symbol]} << s;
    fits = fits && length <= 27 && shifted < (uint32_t{1} << 27);
    codes[symbol] = (length << 27) | (shifted & 0x07FFFFFFu);
  }
  return fits;
}

// How code_block_fast finds the coefficients: row-major with a row-major
// mask, or already in zigzag order with a zigzag mask.
enum class CoefficientOrder { natural, zigzag };

// Codes one block: q holds the quantised coefficients (q[0] the DC value)
// and mask their non-zero flags, both in the given order; ac_codes is
// ac_table in the form of derive_ac_codes.
template <CoefficientOrder Order = CoefficientOrder::natural>
inline void code_block_fast(BitWriter& out, const int16_t* q, uint64_t mask, int32_t* predictor,
                            const HUFFENC* dc_table, const HUFFENC* ac_table, const uint32_t* ac_codes) {
  using block_coder_detail::largest_ac;
  using block_coder_detail::magnitudes;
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

  uint64_t ac = (Order == CoefficientOrder::zigzag ? mask : zigzag_mask(mask)) & ~uint64_t{1};
  uint32_t last = 0;
  while (ac != 0) {
    const auto position = static_cast<uint32_t>(std::countr_zero(ac));
    ac &= ac - 1;
    uint32_t run = position - last - 1;
    last = position;
    for (; run > 15; run -= 16) out.put(c, ac_table->code[0xF0], ac_table->size[0xF0]);
    const int32_t v = Order == CoefficientOrder::zigzag ? q[position] : q[zigzag_natural(position)];
    const uint32_t m = magnitudes.entry[static_cast<uint32_t>(v + largest_ac)];
    const uint32_t code = ac_codes[run * 16u + (m >> 16)];
    out.put(c, (code & 0x07FFFFFFu) | (m & 0xFFFFu), code >> 27);
  }
  if (last != 63) out.put(c, ac_table->code[0x00], ac_table->size[0x00]);
  out.store(c);
}
