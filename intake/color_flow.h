// The 24-bit colour conversion of intake/color_simd.h as pieces of a flow
// graph over a register type V (Sse2 or Avx2, platform/simd_*.h), on 16-bit
// lanes holding one channel value each. Every table entry is
// c * high + mulhi(c, low) (color_multipliers): the whole part c * high is
// linear, so the three whole parts of a sample may be summed in any way (a
// shift, multiplies, or byte-pair products in AVX2); the three fractions
// mulhi(c, low) are truncated one by one, as the tables truncate them.
//
// Sums before the shift by 7: luma in [0, 32638], the colour differences in
// [-16319, 16320], so every sum fits a signed 16-bit lane and each shifted
// difference is a signed byte, biased by 128 when it is stored.
//
// A file instantiates the templates over its own V, so each form is
// compiled for its own instruction set; the few plain inline functions get
// names of their own in each form (platform/isa_form.h).
#pragma once

#include <cstdint>

#include "intake/color_simd.h"
#include "platform/isa_form.h"

inline namespace KVJF_FORM {
namespace color_flow {

enum Table { yb, yg, yr, cbb, cbg, cbr, crb, crg, crr };

constexpr int16_t high(Table t) { return static_cast<int16_t>(color_multipliers[t].high); }

// The blue of Cb and the red of Cr are c * 64 exactly: a shift.
static_assert(color_multipliers[cbb].high == 64 && color_multipliers[cbb].low == 0);
static_assert(color_multipliers[crr].high == 64 && color_multipliers[crr].low == 0);
constexpr int whole_shift = 6;

// The truncated fraction mulhi(c, low) of one table.
template <class V>
inline typename V::reg fraction(typename V::reg c, Table table) {
  return V::mulhi_u16(c, V::splat16(static_cast<int16_t>(color_multipliers[table].low)));
}

// Every table's whole-part factor in all 16 lanes of a row. The multiplies
// read them through whole_factors(): GCC turns a 16-bit multiply by a
// constant it can see into shifts and adds, several instructions for one,
// and would keep the constants in registers that 32-bit code does not have.
struct alignas(32) FactorRow {
  int16_t lane[16];
};
struct FactorRows {
  FactorRow row[9];
};
constexpr FactorRows make_factor_rows() {
  FactorRows f{};
  for (int t = 0; t < 9; ++t)
    for (int16_t& lane : f.row[t].lane) lane = high(static_cast<Table>(t));
  return f;
}
inline constexpr FactorRows factor_rows = make_factor_rows();

// The rows, through a pointer whose target the optimiser does not know; and
// the same pointer made new for each group of pixels, so that the loads are
// not shared between groups (which would keep the factors live in registers
// or on the stack from one group to the next).
template <class Row>
inline const Row* hidden(const Row* rows) {
#if defined(__GNUC__)
  __asm__ volatile("" : "+r"(rows));
#endif
  return rows;
}
inline const FactorRow* whole_factors() { return hidden(factor_rows.row); }

// Holds v in a register at this point of the flow: the sums below are built
// in the order written, one term after the other, instead of every product
// first (GCC's reassociation), which would want more registers than 32-bit
// code has.
template <class Reg>
inline Reg settle(Reg v) {
#if defined(__GNUC__)
  __asm__("" : "+x"(v));
#endif
  return v;
}

// c * high of one table, the factor read from memory.
template <class V>
inline typename V::reg whole(typename V::reg c, Table t, const FactorRow* factors) {
  return V::mullo16(c, V::load_aligned(&factors[t]));
}

// The sums of the pixels whose channels are in b, g and r, the whole parts
// through 16-bit multiplies (the SSE2 form; the AVX2 one takes the blue and
// green whole parts as byte-pair products). Each sum is built up term by
// term, one sum after the other, so that few values are live at once (eight
// registers at 32 bits).
template <class V>
struct Sums {
  typename V::reg y, cb, cr;
};
template <class V>
inline Sums<V> sums(typename V::reg b, typename V::reg g, typename V::reg r, const FactorRow* shared) {
  using reg = typename V::reg;
  const FactorRow* f = hidden(shared);
  reg y = settle(V::add16(whole<V>(b, yb, f), fraction<V>(b, yb)));
  y = settle(V::add16(y, whole<V>(g, yg, f)));
  y = settle(V::add16(y, fraction<V>(g, yg)));
  y = settle(V::add16(y, whole<V>(r, yr, f)));
  y = V::add16(y, fraction<V>(r, yr));
  reg cb = settle(V::sub16(V::template shift_left16<whole_shift>(b), whole<V>(g, cbg, f)));
  cb = settle(V::sub16(cb, fraction<V>(g, cbg)));
  cb = settle(V::sub16(cb, whole<V>(r, cbr, f)));
  cb = V::sub16(cb, fraction<V>(r, cbr));
  reg cr = settle(V::sub16(V::template shift_left16<whole_shift>(r), whole<V>(g, crg, f)));
  cr = settle(V::sub16(cr, fraction<V>(g, crg)));
  cr = settle(V::sub16(cr, whole<V>(b, crb, f)));
  cr = V::sub16(cr, fraction<V>(b, crb));
  return {y, cb, cr};
}

}  // namespace color_flow
}  // namespace KVJF_FORM
