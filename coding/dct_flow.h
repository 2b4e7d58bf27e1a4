// The forward DCT of coding/fdct.cpp and the quantiser of
// coding/quantize_simd.h as flow graphs over a register type V (Sse2 or
// Avx2, platform/simd_*.h): each register holds one row of eight 16-bit
// lanes (of one block, or of two in Avx2's halves).
//
// Pass 1 runs on the block transposed as it is loaded (register k holding
// sample k of every row, the rows in the lanes in the order of lane_row), so that each butterfly is one instruction for all
// eight rows; a transpose brings the rows back, and pass 2 then works down
// the columns with output v being coefficient row v, handed on as soon as it
// is done (on i686 eight registers cannot hold a block and a pass's work
// besides). Every value fits 16 bits for 8-bit samples (pass-1 outputs
// within -1024..1020, pass-2 sums within -8192..8160); each product sum is
// formed exactly in 32 bits with a multiply-add before its descaling shift,
// so the rounding is the reference's.
//
// Only templates: a file instantiates them over its own V, so each form is
// compiled for its own instruction set.
#pragma once

#include <cstdint>

#include "platform/in_memory.h"
#include "platform/isa_form.h"

inline namespace KVJF_FORM {
namespace dct_flow {

template <class V>
struct Rows {
  typename V::reg r[8];
};

// The pair (first, second) in every two lanes, first in the lower one.
template <class V>
inline typename V::reg pair(int16_t first, int16_t second) {
  const uint32_t both = static_cast<uint16_t>(first) | static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16;
  return V::splat32(static_cast<int32_t>(both));
}

// Lane p of the first pass's registers holds row lane_row[p] of the block.
// Each half of the transpose between the passes then gives four whole rows
// (lanes 0..3, then 4..7) that pair up in the second pass's first
// butterflies (row k with row 7 - k), so that each half is consumed before
// the next is made.
constexpr int lane_row[8] = {0, 7, 1, 6, 2, 5, 3, 4};

// The block's samples transposed as bytes: register c01 holds column 0 in
// its low eight bytes and column 1 in its high ones (of each block's half),
// and so on; byte p of a column is the sample of row lane_row[p]. `row(r)`
// gives a register with row r's eight samples in the low eight bytes. Three
// rounds of four unpacks: half the steps of a transpose of 16-bit lanes.
template <class V>
struct Columns {
  typename V::reg c01, c23, c45, c67;
};

template <class V, class Row>
inline Columns<V> load_columns(Row row) {
  using reg = typename V::reg;
  const reg r0 = V::unpacklo8(row(lane_row[0]), row(lane_row[1]));
  const reg r1 = V::unpacklo8(row(lane_row[2]), row(lane_row[3]));
  const reg r2 = V::unpacklo8(row(lane_row[4]), row(lane_row[5]));
  const reg r3 = V::unpacklo8(row(lane_row[6]), row(lane_row[7]));
  // Columns 0..3 and 4..7 of lanes 0..3, then of lanes 4..7, four bytes per column.
  const reg top_left = V::unpacklo16(r0, r1), top_right = V::unpackhi16(r0, r1);
  const reg bottom_left = V::unpacklo16(r2, r3), bottom_right = V::unpackhi16(r2, r3);
  return {V::unpacklo32(top_left, bottom_left), V::unpackhi32(top_left, bottom_left),
          V::unpacklo32(top_right, bottom_right), V::unpackhi32(top_right, bottom_right)};
}

// Lanes 4 * Half .. 4 * Half + 3 of the eight registers b.r[v] transposed:
// t[i] holds lane 4 * Half + i of each, b.r[v]'s in lane v.
template <class V, int Half>
inline typename V::reg unpack_half16(typename V::reg first, typename V::reg second) {
  if constexpr (Half == 0) return V::unpacklo16(first, second);
  else return V::unpackhi16(first, second);
}

template <class V, int Half>
inline void transpose_half(const Rows<V>& b, typename V::reg (&t)[4]) {
  using reg = typename V::reg;
  constexpr auto unpack = unpack_half16<V, Half>;
  const reg t01 = unpack(b.r[0], b.r[1]), t23 = unpack(b.r[2], b.r[3]);
  const reg t45 = unpack(b.r[4], b.r[5]), t67 = unpack(b.r[6], b.r[7]);
  const reg u0 = V::unpacklo32(t01, t23), u1 = V::unpackhi32(t01, t23);
  const reg u4 = V::unpacklo32(t45, t67), u5 = V::unpackhi32(t45, t67);
  t[0] = V::unpacklo64(u0, u4);
  t[1] = V::unpackhi64(u0, u4);
  t[2] = V::unpacklo64(u1, u5);
  t[3] = V::unpackhi64(u1, u5);
}

// The second pass's inputs from one half of the transpose of the first
// pass's outputs: x[r] for the rows r of lanes 4 * Half .. 4 * Half + 3.
template <class V, int Half>
inline void inputs_from_half(const Rows<V>& rows, typename V::reg* x) {
  typename V::reg t[4];
  transpose_half<V, Half>(rows, t);
  for (int i = 0; i < 4; ++i) x[lane_row[4 * Half + i]] = t[i];
}

// (lo, hi) 32-bit sums of one output, rounded and shifted, packed to 16 bits.
template <class V, int Shift>
inline typename V::reg descale(typename V::reg lo, typename V::reg hi) {
  const typename V::reg round = V::splat32(1 << (Shift - 1));
  lo = V::template shift_right_signed32<Shift>(V::add32(lo, round));
  hi = V::template shift_right_signed32<Shift>(V::add32(hi, round));
  return V::pack_signed32(lo, hi);
}

// One pass of the 8-point transform across eight registers: x[k] holds
// input k of eight transforms, outer(x) giving x[0], x[7], x[1], x[6] and
// inner(x) the others, each when its butterflies come; the outputs go to emit(i, j, out_i, out_j) in
// the pairs (0, 4), (2, 6), (1, 7), (3, 5), each pair as soon as it is done,
// so that a caller that stores them holds few values at once. Out0Offset is
// added to out0 before its shift: the first pass takes the samples as
// 0..255, and the level shift of all eight inputs (-128 each) appears only
// in out0, the sum of them all (in every other output the offsets cancel).
// The products, each output a sum of two or four of them:
//   out2 = e2 * 4433 + e3 * (4433 + 6270)
//   out6 = e2 * (4433 - 15137) + e3 * 4433
// and the odd part with two shared sums, from p = d1 + d3 and r = d0 + d2
// (the reference's z3 and z4 with z5 = (p + r) * 9633 shared out):
//   z3 = p * (9633 - 16069) + r * 9633       z4 = p * 9633 + r * (9633 - 3196)
//   out1 = d3 * -7373 + d0 * (12299 - 7373) + z4
//   out7 = d3 * (2446 - 7373) + d0 * -7373 + z3
//   out3 = d1 * (25172 - 20995) + d2 * -20995 + z3
//   out5 = d1 * -20995 + d2 * (16819 - 20995) + z4
// Twelve multiply-adds for the four outputs, the (d3, d0) and (d1, d2)
// pairs interleaved once and added to give (p, r); the rounding of the
// descale goes into z3 and z4, once for two outputs each. The sums are the
// same integers as the reference's, so are their descaled values.
template <class V, int PlainShift, int ProductShift, int Out0Offset, class Outer, class Inner, class Emit>
[[gnu::always_inline]] inline void transform_pass(Outer outer, Inner inner, Emit emit) {
  using reg = typename V::reg;
  reg x[8];
  outer(x);  // x[0], x[7], x[1], x[6]
  const reg s0 = V::add16(x[0], x[7]);
  const reg s1 = V::add16(x[1], x[6]);
  reg d[4];
  d[0] = V::sub16(x[0], x[7]);
  d[1] = V::sub16(x[1], x[6]);
  inner(x);  // x[2], x[5], x[3], x[4]
  const reg s2 = V::add16(x[2], x[5]);
  const reg s3 = V::add16(x[3], x[4]);
  d[2] = V::sub16(x[2], x[5]);
  d[3] = V::sub16(x[3], x[4]);
  in_memory_on_i686(d);  // waiting for the odd part while the even part has the registers
  const reg d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3];

  const reg e0 = V::add16(s0, s3), e3 = V::sub16(s0, s3);
  const reg e1 = V::add16(s1, s2), e2 = V::sub16(s1, s2);
  reg out0 = V::add16(e0, e1);
  reg out4 = V::sub16(e0, e1);
  constexpr int round = PlainShift > 0 ? 1 << (PlainShift - 1) : 0;
  if constexpr (Out0Offset + round != 0) out0 = V::add16(out0, V::splat16(static_cast<int16_t>(Out0Offset + round)));
  if constexpr (PlainShift > 0) {
    out0 = V::template shift_right_signed16<PlainShift>(out0);
    out4 = V::template shift_right_signed16<PlainShift>(V::add16(out4, V::splat16(static_cast<int16_t>(round))));
  }
  emit(0, 4, out0, out4);

  const reg e23_lo = V::unpacklo16(e2, e3), e23_hi = V::unpackhi16(e2, e3);
  const reg c2 = pair<V>(4433, 4433 + 6270), c6 = pair<V>(4433 - 15137, 4433);
  emit(2, 6, descale<V, ProductShift>(V::madd16(e23_lo, c2), V::madd16(e23_hi, c2)),
       descale<V, ProductShift>(V::madd16(e23_lo, c6), V::madd16(e23_hi, c6)));

  const reg u30_lo = V::unpacklo16(d3, d0), u30_hi = V::unpackhi16(d3, d0);
  const reg u12_lo = V::unpacklo16(d1, d2), u12_hi = V::unpackhi16(d1, d2);
  const reg product_round = V::splat32(1 << (ProductShift - 1));
  const reg pr_lo = V::add16(u30_lo, u12_lo), pr_hi = V::add16(u30_hi, u12_hi);
  const reg c3 = pair<V>(-6436, 9633), c4 = pair<V>(9633, 6437);
  const reg z3_lo = V::add32(V::madd16(pr_lo, c3), product_round), z3_hi = V::add32(V::madd16(pr_hi, c3), product_round);
  const reg z4_lo = V::add32(V::madd16(pr_lo, c4), product_round), z4_hi = V::add32(V::madd16(pr_hi, c4), product_round);
  const auto out = [&](reg lo, reg hi, reg c, reg z_lo, reg z_hi) {
    return V::pack_signed32(V::template shift_right_signed32<ProductShift>(V::add32(V::madd16(lo, c), z_lo)),
                            V::template shift_right_signed32<ProductShift>(V::add32(V::madd16(hi, c), z_hi)));
  };
  const reg out1 = out(u30_lo, u30_hi, pair<V>(-7373, 4926), z4_lo, z4_hi);
  const reg out7 = out(u30_lo, u30_hi, pair<V>(-4927, -7373), z3_lo, z3_hi);
  emit(1, 7, out1, out7);
  const reg out3 = out(u12_lo, u12_hi, pair<V>(4177, -20995), z3_lo, z3_hi);
  const reg out5 = out(u12_lo, u12_hi, pair<V>(-20995, -4176), z4_lo, z4_hi);
  emit(3, 5, out3, out5);
}

// The transform of eight columns, outer(x) and inner(x) giving the first
// pass's inputs as transform_pass's do; the coefficient rows out through
// emit(i, j, row_i, row_j), the pairs of transform_pass.
// Inlined into each caller whole: a call would pass the rows through memory.
template <class V, class Outer, class Inner, class Emit>
[[gnu::always_inline]] inline void forward_dct_of(Outer outer, Inner inner, Emit emit) {
  using reg = typename V::reg;
  Rows<V> rows;
  transform_pass<V, 0, 13, -1024>(outer, inner, [&](int i, int j, reg row_i, reg row_j) {  // rows
    rows.r[i] = row_i;
    rows.r[j] = row_j;
  });
  in_memory_on_i686(rows);  // read by the transpose as operands straight from memory
  transform_pass<V, 3, 16, 0>(  // columns
      [&](reg* x) { inputs_from_half<V, 0>(rows, x); }, [&](reg* x) { inputs_from_half<V, 1>(rows, x); }, emit);
}

// The transform of the block from load_columns.
template <class V, class Emit>
[[gnu::always_inline]] inline void forward_dct(const Columns<V>& c, Emit emit) {
  using reg = typename V::reg;
  const reg zero = V::zero();
  forward_dct_of<V>(
      [&](reg* x) {
        x[0] = V::unpacklo8(c.c01, zero);
        x[1] = V::unpackhi8(c.c01, zero);
        x[6] = V::unpacklo8(c.c67, zero);
        x[7] = V::unpackhi8(c.c67, zero);
      },
      [&](reg* x) {
        x[2] = V::unpacklo8(c.c23, zero);
        x[3] = V::unpackhi8(c.c23, zero);
        x[4] = V::unpacklo8(c.c45, zero);
        x[5] = V::unpackhi8(c.c45, zero);
      },
      emit);
}

// The transform of the block whose rows come already widened to 16 bits:
// `wide_row(r)` gives row r's eight samples (0..255) in eight lanes. One
// transpose of 16-bit lanes makes the first pass's inputs. Its stages pick
// columns by their index bits (the first stage bit 2, the second bit 1), so
// the first butterflies' columns 0, 1, 6 and 7 need both first-stage halves;
// each pair of rows goes through both at once, and the second stage's other
// four results wait for the second butterflies (columns 2..5).
template <class V, class WideRow, class Emit>
[[gnu::always_inline]] inline void forward_dct_of_wide_rows(WideRow wide_row, Emit emit) {
  using reg = typename V::reg;
  reg cols23[2], cols45[2];  // second-stage results kept for the second butterflies
  forward_dct_of<V>(
      [&](reg* x) {
        // Rows in the lanes' order: lane p holds row lane_row[p].
        reg lo[2], hi[2];
        for (int half = 0; half < 2; ++half) {
          const reg w0 = wide_row(lane_row[4 * half]), w1 = wide_row(lane_row[4 * half + 1]);
          const reg t01 = V::unpacklo16(w0, w1), h01 = V::unpackhi16(w0, w1);
          const reg w2 = wide_row(lane_row[4 * half + 2]), w3 = wide_row(lane_row[4 * half + 3]);
          const reg t23 = V::unpacklo16(w2, w3), h23 = V::unpackhi16(w2, w3);
          lo[half] = V::unpacklo32(t01, t23);      // columns 0, 1
          cols23[half] = V::unpackhi32(t01, t23);  // columns 2, 3
          cols45[half] = V::unpacklo32(h01, h23);  // columns 4, 5
          hi[half] = V::unpackhi32(h01, h23);      // columns 6, 7
        }
        x[0] = V::unpacklo64(lo[0], lo[1]);
        x[1] = V::unpackhi64(lo[0], lo[1]);
        x[6] = V::unpacklo64(hi[0], hi[1]);
        x[7] = V::unpackhi64(hi[0], hi[1]);
      },
      [&](reg* x) {
        x[2] = V::unpacklo64(cols23[0], cols23[1]);
        x[3] = V::unpackhi64(cols23[0], cols23[1]);
        x[4] = V::unpacklo64(cols45[0], cols45[1]);
        x[5] = V::unpackhi64(cols45[0], cols45[1]);
      },
      emit);
}

// The eight coefficients of row `row` quantised with a table in the fast
// quantiser's form (coding/quantize_simd.h), 16-byte aligned.
template <class V>
inline typename V::reg quantize_row(typename V::reg c, const int16_t* table, int row) {
  using reg = typename V::reg;
  const auto quotient = [&](reg magnitude) {
    const reg scaled = V::mulhi_u16(V::template shift_left16<5>(magnitude), V::load_aligned_row16(table + 8 * row));
    const reg doubled = V::mulhi_u16(scaled, V::load_aligned_row16(table + 64 + 8 * row));  // floor(2|c| / q)
    return V::average_u16(doubled, V::zero());
  };
  if constexpr (requires { V::abs16(c); }) {
    // Absolute value and sign in one step each (coefficients stay far from -32768).
    return V::sign16(quotient(V::abs16(c)), c);
  } else {
    const reg sign = V::template shift_right_signed16<15>(c);
    const reg q = quotient(V::sub16(V::bit_xor(c, sign), sign));
    return V::sub16(V::bit_xor(q, sign), sign);
  }
}

}  // namespace dct_flow
}  // namespace KVJF_FORM
