// The fast form of encode_block's coding steps, for coefficients that are
// already quantised (coding/fdct_sse2.h): the DC difference, then only the
// non-zero AC coefficients, found through a 64-bit mask (walked in 32-bit
// halves on 32-bit targets), each symbol's code and additional bits formed
// from table loads without a branch, and the symbols added to the BitWriter
// two at a time between emits. ZRL and EOB as in encode_block; the same
// bits, in the same order.
//
// The Huffman tables are read in the coder's own form (CoderTables), which
// the strip walk derives for each strip on its stack: there 32-bit x86
// reaches them from the stack pointer, with no register of their own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>  // both targets have SSE2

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

// How code_block_fast finds the coefficients: row-major with a row-major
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

// The entry of v, indexed from the middle of the table (v sign-extended
// into the address, no offset added first).
[[gnu::always_inline]] inline const ValueEntry& value_entry(int32_t v) {
  const ValueEntry* middle = &value_table.entry[largest_value];
  return middle[static_cast<ptrdiff_t>(v)];
}

// The longest symbols, code and additional bits: a DC and an AC one, or two
// AC ones, fit the BitWriter's 64 bits after the seven an emit may leave.
constexpr uint32_t longest_symbol = 26;
constexpr uint32_t longest_dc_symbol = 27;

}  // namespace block_coder_detail

// Whether every AC code with its additional bits is at most 26 bits, as the
// coder's packing of two symbols between emits assumes (so it is for the
// tables of T.81 Annex K).
inline bool ac_codes_fit(const HUFFENC* table) {
  bool fits = true;
  for (uint32_t symbol = 0; symbol < 256; ++symbol) {
    fits = fits && table->size[symbol] + (symbol & 15u) <= block_coder_detail::longest_symbol;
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

// One table set (luminance or chrominance) in the coder's form: for each
// symbol, whose low four bits are the size category s of its value, the
// code shifted left by s (the room for the additional bits) and the length
// of both. Only for tables that fit (ac_codes_fit, dc_codes_fit).
// The lengths are words too: 32-bit x86 then takes one straight into an
// SSE2 register for the shift and adds it to the bit count from memory, with
// no register between.
struct CoderTables {
  alignas(16) uint32_t ac_code[256];
  alignas(16) uint32_t ac_length[256];
  alignas(16) uint32_t dc_code[16];
  alignas(16) uint32_t dc_length[16];
};

inline namespace KVJF_FORM {

namespace coder_steps {

// Sixteen symbols of one run (the sixteen size categories) in the coder's
// form: each 16-bit code times 2^s, widened, and each length plus s.
inline void derive_sixteen(const uint16_t* code, const uint8_t* size, uint32_t* code_out, uint32_t* length_out) {
  const __m128i powers[2] = {_mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128),
                             _mm_setr_epi16(256, 512, 1024, 2048, 4096, 8192, 16384, -32768)};
  for (int h = 0; h < 2; ++h) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code + 8 * h));
    const __m128i low = _mm_mullo_epi16(c, powers[h]), high = _mm_mulhi_epu16(c, powers[h]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(code_out + 8 * h), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(code_out + 8 * h + 4), _mm_unpackhi_epi16(low, high));
  }
  const __m128i categories = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i zero = _mm_setzero_si128();
  const __m128i lengths = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(size)), categories);
  const __m128i halves[2] = {_mm_unpacklo_epi8(lengths, zero), _mm_unpackhi_epi8(lengths, zero)};
  for (int h = 0; h < 2; ++h) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(length_out + 8 * h), _mm_unpacklo_epi16(halves[h], zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(length_out + 8 * h + 4), _mm_unpackhi_epi16(halves[h], zero));
  }
}

}  // namespace coder_steps

// The coder's form of a DC and an AC table that fit.
inline void derive_coder_tables(const HUFFENC* dc, const HUFFENC* ac, CoderTables* out) {
  for (int run = 0; run < 16; ++run) {
    coder_steps::derive_sixteen(ac->code + 16 * run, ac->size + 16 * run, out->ac_code + 16 * run,
                                out->ac_length + 16 * run);
  }
  coder_steps::derive_sixteen(dc->code, dc->size, out->dc_code, out->dc_length);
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

// Whether x has a set bit, and if so the index of its lowest one, from one
// instruction and its flags: tzcnt's carry in the AVX2 form (whose CPUs all
// have BMI1), bsf's zero flag elsewhere. The loop below then needs no test
// of its own.
template <class Word>
[[gnu::always_inline]] inline bool lowest_set_bit(Word x, size_t& index) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
  Word found;
  bool none;
#if defined(KVJF_FORM_AVX2)
  asm("tzcnt %[x], %[found]" : [found] "=r"(found), "=@ccc"(none) : [x] "r"(x));
#else
  asm("bsf %[x], %[found]" : [found] "=r"(found), "=@ccz"(none) : [x] "r"(x));
#endif
  index = static_cast<size_t>(found);
  return !none;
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

// Puts the ZRLs of a run of more than 15 zeros; what is left of the run.
// Waiting bits are completed first, so that these never overflow the word.
inline size_t put_zero_runs(BitWriter::Cursor& c, const CoderTables& t, size_t run16) {
  BitWriter::emit(c);
  for (; run16 > 0xF0; run16 -= 0x100) BitWriter::put(c, t.ac_code[0xF0], t.ac_length[0xF0]);
  return run16;
}

// Where the walk of a block's coefficients in zigzag order is: one past
// the last coefficient coded. On 64-bit targets a pointer into q itself,
// or, for row-major coefficients, into the zigzag sequence, so that moving
// on and reading the coefficient before it are one instruction each. On
// 32-bit x86 an index, which the tables and q, at fixed addresses or
// offsets from the stack pointer, take with no register of their own.
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
template <CoefficientOrder Order>
struct WalkPosition {
  using Element = std::conditional_t<Order == CoefficientOrder::zigzag, int16_t, uint8_t>;
  const Element* origin;  // position 0
  const Element* after;

  explicit WalkPosition(const int16_t* q) : origin(start(q)), after(origin + 1) {}
  static const Element* start(const int16_t* q) {
    if constexpr (Order == CoefficientOrder::zigzag) {
      return q;
    } else {
      (void)q;
      return zigzag_order;
    }
  }
  void pass(size_t run) { after += run + 1; }
  void move_to(size_t position) { after = origin + position + 1; }
  // The coefficient just passed.
  [[gnu::always_inline]] int32_t last(const int16_t* q) const {
    if constexpr (Order == CoefficientOrder::zigzag) {
      (void)q;
      return after[-1];
    } else {
      return q[after[-1]];
    }
  }
  size_t at() const { return static_cast<size_t>(after - origin); }
};
#else
// Row-major index of the zigzag position before each position 1..64.
inline constexpr auto zigzag_before = [] {
  struct Before {
    uint8_t of[65];
  } b{};
  for (int i = 1; i <= 64; ++i) b.of[i] = zigzag_order[i - 1];
  return b;
}();
template <CoefficientOrder Order>
struct WalkPosition {
  size_t after = 1;

  explicit WalkPosition(const int16_t*) {}
  // The new index as one value, not rebuilt from the old one and the run
  // where it is read (which would take one more register).
  void pass(size_t run) {
    after += run + 1;
#if defined(__GNUC__)
    asm("" : "+r"(after));
#endif
  }
  void move_to(size_t position) { after = position + 1; }
  [[gnu::always_inline]] int32_t last(const int16_t* q) const {
    return Order == CoefficientOrder::zigzag ? q[after - 1] : q[zigzag_before.of[after]];
  }
  size_t at() const { return after; }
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
// that q and t, locals of the caller, are reached from the stack pointer
// rather than through registers (which 32-bit x86 has not to spare).
template <CoefficientOrder Order = CoefficientOrder::natural>
[[gnu::always_inline]] inline void code_block_fast(const int16_t* q, uint64_t mask, const CoderTables& t,
                                                   int32_t& predictor, BitWriter::Cursor& cursor) {
  using namespace coder_steps;
  // A local copy, which the stores into the scratch area cannot alias.
  BitWriter::Cursor c = cursor;
  const int32_t dc = q[0];
  const ValueEntry& d = value_entry(dc - predictor);
  predictor = dc;
  BitWriter::add(c, BitWriter::Word{t.dc_code[d.size]} | d.bits, t.dc_length[d.size]);

  // The flags walked from bit 0 of `rest`, which stands for position `at`:
  // each count of trailing zeros is the run before the next coefficient,
  // and rest moves on past it.
  WalkPosition<Order> walk(q);
  size_t run = 0;
  const auto symbol = [&]() __attribute__((always_inline)) -> Symbol {
    size_t run16 = run * 16;
    if (run16 > 0xF0) run16 = put_zero_runs(c, t, run16);
    const ValueEntry& e = value_entry(walk.last(q));
    const size_t index = run16 + e.size;
    return {BitWriter::Word{t.ac_code[index] | e.bits}, t.ac_length[index]};
  };
  const uint64_t flags = Order == CoefficientOrder::zigzag ? mask : zigzag_mask(mask);
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
  uint64_t rest = flags >> 1;
  code_symbols<Pairing::emit_after_first>(c, [&](Symbol& s) __attribute__((always_inline)) {
    if (!lowest_set_bit(rest, run)) return false;
    rest = (rest >> run) >> 1;
    walk.pass(run);
    s = symbol();
    return true;
  });
#else
  // The 32-bit halves one after the other, each in one register (no 64-bit
  // arithmetic in register pairs).
  uint32_t rest = static_cast<uint32_t>(flags) >> 1;
  const auto next = [&](Symbol& s) __attribute__((always_inline)) {
    if (!lowest_set_bit(rest, run)) return false;
    rest = (rest >> run) >> 1;
    walk.pass(run);
    s = symbol();
    return true;
  };
  code_symbols<Pairing::emit_after_first>(c, next);
  // The first coefficient of the upper half ends the run of zeros the lower
  // half left: it is coded apart, and the emits go on in step after it.
  rest = static_cast<uint32_t>(flags >> 32);
  if (lowest_set_bit(rest, run)) {
    rest = (rest >> run) >> 1;
    const size_t position = 32 + run;
    run = position - walk.at();
    walk.move_to(position);
    const Symbol first = symbol();
    BitWriter::add(c, first.bits, first.count);
    BitWriter::emit(c);
    code_symbols<Pairing::emit_after_second>(c, next);
  }
#endif
  if (walk.at() != 64) BitWriter::add(c, t.ac_code[0x00], t.ac_length[0x00]);
  BitWriter::emit(c);
  cursor = c;
}

}  // namespace KVJF_FORM
