// The fast form of encode_block's coding steps, for coefficients that are
// already quantised (coding/fdct_sse2.h): the DC difference, then only the
// non-zero AC coefficients, found through a 64-bit mask (walked in 32-bit
// halves on 32-bit targets), each symbol's code and additional bits formed
// from three table loads without a branch, and the symbols added to the
// BitWriter two at a time between emits. ZRL and EOB as in encode_block; the
// same bits, in the same order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "coding/zigzag.h"
#include "job/jpgstate.h"
#include "platform/isa_form.h"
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

// The size category and the additional bits of a non-zero value: s bits of
// v, or of v - 1 for a negative v.
struct Magnitude {
  uint32_t size;
  uint32_t bits;
};
// How code_block_fast finds the coefficients: row-major with a row-major
// mask, or already in zigzag order with a zigzag mask.
enum class CoefficientOrder { natural, zigzag };

namespace block_coder_detail {

// For each AC value v of -1023..1023 (quantised AC coefficients of 8-bit
// samples stay within 1020): its s additional bits (those of v, or of v - 1
// for a negative v) and its size category s, side by side so that one base
// and index reach both.
constexpr int32_t largest_ac = 1023;
struct ValueEntry {
  uint16_t bits;
  uint16_t size;
};
constexpr auto make_value_table() {
  struct Table {
    ValueEntry entry[2 * largest_ac + 1];
  } table{};
  for (int32_t v = -largest_ac; v <= largest_ac; ++v) {
    const uint32_t abs = static_cast<uint32_t>(v < 0 ? -v : v);
    uint32_t size = 0;
    while ((abs >> size) != 0) ++size;
    const uint32_t bits = static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((uint32_t{1} << size) - 1u);
    table.entry[v + largest_ac] = {static_cast<uint16_t>(bits), static_cast<uint16_t>(size)};
  }
  return table;
}
inline constexpr auto value_table = make_value_table();

// The longest symbols, code and additional bits: a DC and an AC one, or two
// AC ones, fit the BitWriter's 64 bits after the seven an emit may leave.
constexpr uint32_t longest_symbol = 26;
constexpr uint32_t longest_dc_symbol = 27;

}  // namespace block_coder_detail

// The AC table in the coder's form: for each symbol its code shifted
// left by the symbol's size category (the room for the additional bits); the
// code lengths stay in the table's own size[]. False, and nothing usable,
// when a code and its additional bits would be longer than 26 bits (never for
// the tables of T.81 Annex K).
inline bool derive_ac_codes(const HUFFENC* table, uint32_t* codes) {
  bool fits = true;
  for (uint32_t symbol = 0; symbol < 256; ++symbol) {
    const uint32_t s = symbol & 15u;
    fits = fits && table->size[symbol] + s <= block_coder_detail::longest_symbol;
    codes[symbol] = (uint32_t{table->code[symbol]} << s) & ((uint32_t{1} << block_coder_detail::longest_symbol) - 1u);
  }
  return fits;
}

// Whether every DC code with its additional bits (categories 0..11) is at
// most 27 bits, as the packing of a DC symbol with an AC one assumes (so it
// is for every code of at most 16 bits).
inline bool dc_codes_fit(const HUFFENC* table) {
  bool fits = true;
  for (uint32_t s = 0; s <= 11; ++s) fits = fits && table->size[s] + s <= block_coder_detail::longest_dc_symbol;
  return fits;
}

// The tables one component's blocks are coded with.
struct BlockTables {
  const HUFFENC* dc;
  const HUFFENC* ac;
  const uint32_t* ac_codes;  // ac in the form of derive_ac_codes
  int32_t* predictor;
};

inline namespace KVJF_FORM {

// Bit k of a row-major mask moved to the zigzag position of index k.
inline uint64_t zigzag_mask(uint64_t natural) {
  using block_coder_detail::row_masks;
  // The rows' bytes taken from the 32-bit halves: no shifts across a
  // register pair on i686.
  const auto top = static_cast<uint32_t>(natural), bottom = static_cast<uint32_t>(natural >> 32);
  uint64_t m = 0;
  for (int r = 0; r < 4; ++r) m |= row_masks.row[r][(top >> (8 * r)) & 0xFF] | row_masks.row[r + 4][(bottom >> (8 * r)) & 0xFF];
  return m;
}

// The number of trailing zeros of a non-zero x. GCC's own form clears the
// output register first (against a false dependency on its old value), one
// more instruction per symbol; the register written here was last written
// long before, by an earlier symbol.
template <class Word>
inline uint32_t trailing_zeros(Word x) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
  Word count;
  asm("rep bsf %1, %0" : "=r"(count) : "r"(x) : "cc");  // tzcnt where there is one, else bsf: the same for x != 0
  return static_cast<uint32_t>(count);
#else
  return static_cast<uint32_t>(std::countr_zero(x));
#endif
}

// Row-major index of zigzag position i.
inline uint32_t zigzag_natural(uint32_t i) { return zigzag_order[i]; }

// The Magnitude of v.
inline Magnitude magnitude_of(int32_t v) {
  const auto sign = static_cast<uint32_t>(v >> 31);  // all ones for a negative value
  const uint32_t abs = (static_cast<uint32_t>(v) ^ sign) - sign;
  const auto size = static_cast<uint32_t>(std::bit_width(abs));
  const uint32_t bits = (static_cast<uint32_t>(v) + sign) & ((uint32_t{1} << size) - 1u);
  return {size, bits};
}

namespace coder_steps {

using namespace ::block_coder_detail;

// One AC symbol: the bits to put and how many.
struct Symbol {
  BitWriter::Word bits;
  uint32_t count;
};

// The coder's view of one block's tables.
struct AcTables {
  const uint32_t* codes;  // derive_ac_codes
  const uint8_t* sizes;   // the code lengths
};

// The symbol of value v after a run of run16 / 16 zeros (run16 below 256).
inline Symbol ac_symbol(const AcTables& t, uint32_t run16, int32_t v) {
  // Both halves of the entry from one base and index.
  const uint16_t* entry = &value_table.entry[largest_ac].bits + 2 * static_cast<ptrdiff_t>(v);
  const uint32_t s = entry[1];
  const uint32_t symbol = run16 + s;
  return {BitWriter::Word{t.codes[symbol]} | entry[0], t.sizes[symbol] + s};
}

// Puts the ZRLs of a run of more than 15 zeros; what is left of the run.
// Waiting bits are completed first, so that these never overflow the word.
inline uint32_t put_zero_runs(BitWriter::Cursor& c, const HUFFENC* ac_table, uint32_t run16) {
  BitWriter::emit(c);
  for (; run16 > 0xF0; run16 -= 0x100) BitWriter::put(c, ac_table->code[0xF0], ac_table->size[0xF0]);
  return run16;
}

template <CoefficientOrder Order>
inline int32_t coefficient(const int16_t* q, uint32_t position) {
  return Order == CoefficientOrder::zigzag ? q[position] : q[zigzag_order[position]];
}

}  // namespace coder_steps

// Codes one block: q holds the quantised coefficients (q[0] the DC value)
// and mask their non-zero flags, both in the given order. Always inlined, so
// that q, a local array of the caller, is reached from the stack pointer
// rather than through one more register (which 32-bit x86 has not to spare).
template <CoefficientOrder Order = CoefficientOrder::natural>
[[gnu::always_inline]] inline void code_block_fast(const int16_t* q, uint64_t mask, const BlockTables& tables,
                                                   BitWriter::Cursor& cursor) {
  using namespace coder_steps;
  // A local copy, which the stores into the scratch area cannot alias.
  BitWriter::Cursor c = cursor;
  const HUFFENC* ac_table = tables.ac;
  const int32_t dc = q[0];
  const int32_t diff = dc - *tables.predictor;
  *tables.predictor = dc;
  const Magnitude m = magnitude_of(diff);
  BitWriter::add(c, (BitWriter::Word{tables.dc->code[m.size]} << m.size) | m.bits, tables.dc->size[m.size] + m.size);

  const AcTables t{tables.ac_codes, ac_table->size};
  uint32_t at = 1;  // one past the last coefficient coded
  const auto symbol_after = [&](uint32_t run, uint32_t position) {
    uint32_t run16 = run * 16;
    if (run16 > 0xF0) run16 = put_zero_runs(c, ac_table, run16);
    return ac_symbol(t, run16, coefficient<Order>(q, position));
  };
  // Two symbols per emit: the DC one and the first AC one, then AC ones in
  // twos, 7 + 27 + 26 bits at most; once the loop ends at most 7 + 27 bits
  // wait again. `next` gives the symbol of the next flag, `any_left` whether
  // there is one.
  const auto code_symbols = [&](auto any_left, auto next) {
    while (any_left()) {
      const Symbol first = next();
      BitWriter::add(c, first.bits, first.count);
      BitWriter::emit(c);
      if (!any_left()) break;
      const Symbol second = next();
      BitWriter::add(c, second.bits, second.count);
    }
  };
  const uint64_t flags = Order == CoefficientOrder::zigzag ? mask : zigzag_mask(mask);
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
  // The flags from position `at` on, from bit 0: each count of trailing
  // zeros is the run before the next coefficient.
  uint64_t rest = flags >> 1;
  code_symbols([&] { return rest != 0; },
               [&] {
                 const uint32_t run = trailing_zeros(rest);
                 rest = (rest >> run) >> 1;
                 const uint32_t position = at + run;
                 at = position + 1;
                 return symbol_after(run, position);
               });
#else
  // The 32-bit halves one after the other, each in one register (no 64-bit
  // arithmetic in register pairs), each flag cleared once it is coded.
  const auto code_half = [&](uint32_t half, uint32_t base) {
    code_symbols([&] { return half != 0; },
                 [&] {
                   const uint32_t position = base + trailing_zeros(half);
                   half &= half - 1;
                   const uint32_t run = position - at;
                   at = position + 1;
                   return symbol_after(run, position);
                 });
  };
  code_half(static_cast<uint32_t>(flags) & ~1u, 0);
  code_half(static_cast<uint32_t>(flags >> 32), 32);
#endif
  if (at != 64) BitWriter::add(c, ac_table->code[0x00], ac_table->size[0x00]);
  BitWriter::emit(c);
  cursor = c;
}

}  // namespace KVJF_FORM
