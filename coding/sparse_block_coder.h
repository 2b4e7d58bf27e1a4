// The fast form of encode_block's coding steps, for coefficients that are
// already quantised (coding/fdct_sse2.h): the DC difference, then only the
// non-zero AC coefficients, found through a 64-bit mask (walked in 32-bit
// halves on 32-bit targets), each symbol's code and additional bits formed
// from table loads without a branch, and the symbols added to the BitWriter
// two at a time between emits. ZRL and EOB as in encode_block; the same
// bits, in the same order.
//
// The Huffman tables are read in the coder's own form (CoderTables), made
// at compile time from those of T.81 Annex K.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "coding/huffman.h"
#include "coding/zigzag.h"
#include "job/jpgstate.h"
#include "platform/in_memory.h"
#include "platform/isa_form.h"
#include "stream/bit_writer.h"
#include "stream/tables.h"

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

// How code_sparse_block finds the coefficients: row-major with a row-major
// mask, or already in zigzag order with a zigzag mask.
enum class CoefficientOrder { natural, zigzag };

namespace block_coder_detail {

// For each value v of -2047..2047 (DC differences of 8-bit samples stay
// within 2040, quantised AC coefficients within 1020): its s additional bits
// (those of v, or of v - 1 for a negative v) and its size category s, side
// by side.
constexpr int32_t largest_value = 2047;
struct ValueEntry {
  uint16_t bits;
  uint16_t size;
};
constexpr auto make_value_table() {
  struct Table {
    ValueEntry entry[2 * largest_value + 1];
  } table{};
  for (int32_t v = -largest_value; v <= largest_value; ++v) {
    const uint32_t abs = static_cast<uint32_t>(v < 0 ? -v : v);
    uint32_t size = 0;
    while ((abs >> size) != 0) ++size;
    const uint32_t bits = static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((uint32_t{1} << size) - 1u);
    table.entry[v + largest_value] = {static_cast<uint16_t>(bits), static_cast<uint16_t>(size)};
  }
  return table;
}
inline constexpr auto value_table = make_value_table();

// The longest symbols, code and additional bits: a DC and an AC one, or two
// AC ones, fit the BitWriter's 64 bits after the seven an emit may leave.
constexpr uint32_t longest_symbol = 26;
constexpr uint32_t longest_dc_symbol = 27;

}  // namespace block_coder_detail

// One table set (luminance or chrominance) in the coder's form: for each
// symbol, whose low four bits are the size category s of its value, the
// code shifted left by s (the room for the additional bits) and the length
// of both (a word each, like the codes: one load either way).
struct CoderTables {
  alignas(64) uint32_t ac_code[256];
  uint32_t ac_length[256];
  uint32_t dc_code[16];
  uint32_t dc_length[16];
};

namespace block_coder_detail {

// A DC and an AC table's codes (BITS and HUFFVAL lists) in the coder's form.
constexpr CoderTables make_coder_tables(const uint8_t* dc_bits, const uint8_t* dc_huffval, const uint8_t* ac_bits,
                                        const uint8_t* ac_huffval) {
  uint16_t dc_code[256] = {}, ac_code[256] = {};
  uint8_t dc_size[256] = {}, ac_size[256] = {};
  derive_huffman_codes(dc_bits, dc_huffval, dc_code, dc_size);
  derive_huffman_codes(ac_bits, ac_huffval, ac_code, ac_size);
  CoderTables t{};
  for (uint32_t symbol = 0; symbol < 256; ++symbol) {
    const uint32_t s = symbol & 15u;
    t.ac_code[symbol] = uint32_t{ac_code[symbol]} << s;
    t.ac_length[symbol] = ac_size[symbol] + s;
  }
  for (uint32_t s = 0; s < 16; ++s) {
    t.dc_code[s] = uint32_t{dc_code[s]} << s;
    t.dc_length[s] = dc_size[s] + s;
  }
  return t;
}

// Whether every AC code with its additional bits is at most 26 bits and
// every DC one (categories 0..11) at most 27, as the packing of two symbols
// between emits assumes.
constexpr bool fits_packing(const CoderTables& t) {
  bool fits = true;
  for (uint32_t symbol = 0; symbol < 256; ++symbol) fits = fits && t.ac_length[symbol] <= longest_symbol;
  for (uint32_t s = 0; s <= 11; ++s) fits = fits && t.dc_length[s] <= longest_dc_symbol;
  return fits;
}

}  // namespace block_coder_detail

// The coder's tables, luminance and chrominance: those of T.81 Annex K,
// which every job codes with, made at compile time. Being constants, they
// are reached on 32-bit x86 at fixed addresses, with no register of their
// own.
inline constexpr CoderTables coder_tables[2] = {
    block_coder_detail::make_coder_tables(dc_luma_bits, dc_luma_huffval, ac_luma_bits, ac_luma_huffval),
    block_coder_detail::make_coder_tables(dc_chroma_bits, dc_chroma_huffval, ac_chroma_bits, ac_chroma_huffval),
};
static_assert(block_coder_detail::fits_packing(coder_tables[0]) && block_coder_detail::fits_packing(coder_tables[1]));

inline namespace KVJF_FORM {

// Whether a job's DC and AC tables are those coder_tables[set] was made
// from, code for code (the fast walk is chosen only then).
inline bool codes_match_coder_tables(const HUFFENC* dc, const HUFFENC* ac, int set) {
  const CoderTables& t = coder_tables[set];
  bool same = true;
  for (uint32_t symbol = 0; symbol < 256; ++symbol) {
    const uint32_t s = symbol & 15u;
    same = same && (uint32_t{ac->code[symbol]} << s) == t.ac_code[symbol] && ac->size[symbol] + s == t.ac_length[symbol];
  }
  for (uint32_t s = 0; s < 16; ++s) {
    same = same && (uint32_t{dc->code[s]} << s) == t.dc_code[s] && dc->size[s] + s == t.dc_length[s];
  }
  return same;
}

// The entry of v, indexed from the middle of the table (v sign-extended
// into the address, no offset added first).
[[gnu::always_inline]] inline const block_coder_detail::ValueEntry& value_entry(int32_t v) {
  using namespace block_coder_detail;
  const ValueEntry* middle = &value_table.entry[largest_value];
  return middle[static_cast<ptrdiff_t>(v)];
}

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

// Whether x has a set bit, and if so the index of its lowest one. The AVX2
// form takes both from tzcnt and its carry (every CPU of that form has
// BMI1), with no test of its own. Elsewhere bsf would do the same with its
// zero flag, but it keeps its output register when x is 0 and so waits for
// that register's last value, which in the coder comes at the end of the
// previous symbol's loads: the symbols would go one after the other. There
// x is tested, and the count taken by a tzcnt that CPUs without BMI1 run as
// bsf (the same for x != 0).
template <class Word>
[[gnu::always_inline]] inline bool lowest_set_bit(Word x, size_t& index) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
  Word found;
#if defined(KVJF_FORM_AVX2)
  bool none;
  asm("tzcnt %[x], %[found]" : [found] "=r"(found), "=@ccc"(none) : [x] "r"(x));
  index = static_cast<size_t>(found);
  return !none;
#else
  if (x == 0) return false;
  // GCC's own count would clear the output register first, one more
  // instruction.
  asm("rep bsf %[x], %[found]" : [found] "=r"(found) : [x] "r"(x) : "cc");
  index = static_cast<size_t>(found);
  return true;
#endif
#else
  if (x == 0) return false;
  index = static_cast<size_t>(std::countr_zero(x));
  return true;
#endif
}

namespace coder_steps {

using namespace ::block_coder_detail;

// One AC symbol: the bits to put and how many.
struct Symbol {
  BitWriter::Word bits;
  uint32_t count;
};

// Puts the ZRLs of a run of more than 15 zeros; what is left of it. The run
// is given and returned as step16, 16 times the run and one. Waiting bits
// are completed first, so that these never overflow the word.
inline size_t put_zero_runs(BitWriter::Cursor& c, const CoderTables& t, size_t step16) {
  BitWriter::emit(c);
  for (; step16 > 0x100; step16 -= 0x100) BitWriter::put(c, t.ac_code[0xF0], t.ac_length[0xF0]);
  return step16;
}

// Where the walk of a block's coefficients in zigzag order is: the position
// of the last coefficient coded. On 64-bit targets a pointer into q itself,
// or, for row-major coefficients, into the zigzag sequence, so that moving
// on and reading the coefficient there are one instruction each. On 32-bit
// x86 an index, which q (at an offset from the stack pointer) and the
// zigzag sequence (at a fixed address) take with no other register.
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
template <CoefficientOrder Order>
struct WalkPosition {
  using Element = std::conditional_t<Order == CoefficientOrder::zigzag, int16_t, uint8_t>;
  const Element* origin;  // position 0
  const Element* coded;

  explicit WalkPosition(const int16_t* q) : origin(start(q)), coded(origin) {}
  static const Element* start(const int16_t* q) {
    if constexpr (Order == CoefficientOrder::zigzag) {
      return q;
    } else {
      (void)q;
      return zigzag_order;
    }
  }
  void pass(size_t distance) { coded += distance; }
  void move_to(size_t position) { coded = origin + position; }
  [[gnu::always_inline]] int32_t coefficient(const int16_t* q) const {
    if constexpr (Order == CoefficientOrder::zigzag) {
      (void)q;
      return *coded;
    } else {
      return q[*coded];
    }
  }
  size_t position() const { return static_cast<size_t>(coded - origin); }
};
#else
template <CoefficientOrder Order>
struct WalkPosition {
  size_t coded = 0;

  explicit WalkPosition(const int16_t*) {}
  void pass(size_t distance) { coded += distance; }
  void move_to(size_t position) { coded = position; }
  [[gnu::always_inline]] int32_t coefficient(const int16_t* q) const {
    return Order == CoefficientOrder::zigzag ? q[coded] : q[zigzag_order[coded]];
  }
  size_t position() const { return coded; }
};
#endif

// Emits after every other symbol: `next` gives the next symbol while there
// is one (and false then). Starting with the symbol an emit follows, or
// with the other (after a symbol that was emitted).
enum class Pairing { emit_after_first, emit_after_second };
template <Pairing P, class Next>
[[gnu::always_inline]] inline void code_symbols(BitWriter::Cursor& c, Next next) {
  Symbol s;
  for (;;) {
    if constexpr (P == Pairing::emit_after_first) {
      if (!next(s)) break;
      BitWriter::add(c, s.bits, s.count);
      BitWriter::emit(c);
      if (!next(s)) break;
      BitWriter::add(c, s.bits, s.count);
    } else {
      if (!next(s)) break;
      BitWriter::add(c, s.bits, s.count);
      if (!next(s)) break;
      BitWriter::add(c, s.bits, s.count);
      BitWriter::emit(c);
    }
  }
}

}  // namespace coder_steps

// Codes one block: q holds the quantised coefficients (q[0] the DC value)
// and mask their non-zero flags, both in the given order; t is the block's
// table set and predictor its component's DC predictor. Always inlined, so
// that q, a local of the caller, is reached from the stack pointer and t,
// one of coder_tables, at a fixed address, rather than through registers
// (which 32-bit x86 has not to spare).
template <CoefficientOrder Order = CoefficientOrder::natural>
[[gnu::always_inline]] inline void code_sparse_block(const int16_t* q, uint64_t mask, const CoderTables& t,
                                                   int32_t& predictor, BitWriter::Cursor& cursor) {
  using namespace coder_steps;
  // A local copy, which the stores into the scratch area cannot alias.
  BitWriter::Cursor c = cursor;
  const int32_t dc = q[0];
  const ValueEntry& d = value_entry(dc - predictor);
  predictor = dc;
  BitWriter::add(c, BitWriter::Word{t.dc_code[d.size]} | d.bits, t.dc_length[d.size]);

  // The flags walked from bit 0 of `rest`, which stands for the last
  // coefficient coded and is clear: the lowest set bit is the distance to
  // the next one, its run of zeros and one, and rest moves on to it.
  WalkPosition<Order> walk(q);
  size_t distance = 0;
  const auto symbol = [&]() __attribute__((always_inline)) -> Symbol {
    size_t step16 = distance * 16;
    if (step16 > 0x100) step16 = put_zero_runs(c, t, step16);
    const ValueEntry& e = value_entry(walk.coefficient(q));
    // The run of zeros in the upper four bits of the symbol: step16 - 16.
    const size_t index = step16 - 16 + e.size;
    return {BitWriter::Word{t.ac_code[index] | e.bits}, t.ac_length[index]};
  };
  const uint64_t flags = Order == CoefficientOrder::zigzag ? mask : zigzag_mask(mask);
  // All the flags in one register on 64-bit targets; on 32-bit x86 the
  // halves one after the other, each in one register (no 64-bit arithmetic
  // in register pairs).
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
  using FlagWord = uint64_t;
#else
  using FlagWord = uint32_t;
#endif
  FlagWord rest = static_cast<FlagWord>(flags) & ~FlagWord{1};
  const auto next = [&](Symbol& s) __attribute__((always_inline)) {
    if (!lowest_set_bit(rest, distance)) return false;
    rest = (rest >> distance) - 1;  // bit 0, the coefficient reached, cleared
    walk.pass(distance);
    s = symbol();
    return true;
  };
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
  code_symbols<Pairing::emit_after_first>(c, next);
#else
  // The upper half waits in memory: the lower half's loop needs every
  // register there is.
  uint32_t upper = static_cast<uint32_t>(flags >> 32);
  in_memory_on_i686(upper);
  code_symbols<Pairing::emit_after_first>(c, next);
  // The first coefficient of the upper half ends the run of zeros the lower
  // half left: it is coded apart, and the emits go on in step after it.
  size_t lowest;
  if (lowest_set_bit(upper, lowest)) {
    rest = (upper >> lowest) - 1;
    const size_t position = 32 + lowest;
    distance = position - walk.position();
    walk.move_to(position);
    const Symbol first = symbol();
    BitWriter::add(c, first.bits, first.count);
    BitWriter::emit(c);
    code_symbols<Pairing::emit_after_second>(c, next);
  }
#endif
  if (walk.position() != 63) BitWriter::add(c, t.ac_code[0x00], t.ac_length[0x00]);
  BitWriter::emit(c);
  cursor = c;
}

}  // namespace KVJF_FORM
