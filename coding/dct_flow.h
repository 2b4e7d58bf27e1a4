// The forward DCT of coding/fdct.cpp and the quantiser of
// coding/quantize_fast.h as flow graphs over a register type V (Sse2 or
// Avx2, platform/simd_*.h): each register holds one row of eight 16-bit
// lanes (of one block, or of two in Avx2's halves).
//
// Pass 1 runs on the block transposed as it is loaded (register k holding
// sample k of every row), so that each butterfly is one instruction for all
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

template <class V>
inline void transpose(Rows<V>& b) {
  using reg = typename V::reg;
  const reg t0 = V::unpacklo16(b.r[0], b.r[1]), t1 = V::unpackhi16(b.r[0], b.r[1]);
  const reg t2 = V::unpacklo16(b.r[2], b.r[3]), t3 = V::unpackhi16(b.r[2], b.r[3]);
  const reg t4 = V::unpacklo16(b.r[4], b.r[5]), t5 = V::unpackhi16(b.r[4], b.r[5]);
  const reg t6 = V::unpacklo16(b.r[6], b.r[7]), t7 = V::unpackhi16(b.r[6], b.r[7]);
  const reg u0 = V::unpacklo32(t0, t2), u1 = V::unpackhi32(t0, t2);
  const reg u2 = V::unpacklo32(t1, t3), u3 = V::unpackhi32(t1, t3);
  const reg u4 = V::unpacklo32(t4, t6), u5 = V::unpackhi32(t4, t6);
  const reg u6 = V::unpacklo32(t5, t7), u7 = V::unpackhi32(t5, t7);
  b.r[0] = V::unpacklo64(u0, u4);
  b.r[1] = V::unpackhi64(u0, u4);
  b.r[2] = V::unpacklo64(u1, u5);
  b.r[3] = V::unpackhi64(u1, u5);
  b.r[4] = V::unpacklo64(u2, u6);
  b.r[5] = V::unpackhi64(u2, u6);
  b.r[6] = V::unpacklo64(u3, u7);
  b.r[7] = V::unpackhi64(u3, u7);
}

// The samples of a block, transposed on the way in: x.r[k] holds sample k
// of rows 0..7, as 0..255 (the level shift comes later, see transform_pass).
// `row(r)` gives a register with row r's eight samples in the low eight
// bytes (of each block's half). The transpose works on the bytes, three
// rounds of four registers, before they widen: half the steps of a
// transpose of 16-bit lanes, and few enough values live for eight registers.
template <class V, class Row>
inline void load_transposed(Row row, Rows<V>& x) {
  using reg = typename V::reg;
  const reg r01 = V::unpacklo8(row(0), row(1)), r23 = V::unpacklo8(row(2), row(3));
  const reg r45 = V::unpacklo8(row(4), row(5)), r67 = V::unpacklo8(row(6), row(7));
  // Columns 0..3 and 4..7 of rows 0..3, then of rows 4..7, four bytes per column.
  const reg top_left = V::unpacklo16(r01, r23), top_right = V::unpackhi16(r01, r23);
  const reg bottom_left = V::unpacklo16(r45, r67), bottom_right = V::unpackhi16(r45, r67);
  // Two whole columns in each, eight bytes apiece.
  const reg c01 = V::unpacklo32(top_left, bottom_left), c23 = V::unpackhi32(top_left, bottom_left);
  const reg c45 = V::unpacklo32(top_right, bottom_right), c67 = V::unpackhi32(top_right, bottom_right);
  const reg zero = V::zero();
  x.r[0] = V::unpacklo8(c01, zero);
  x.r[1] = V::unpackhi8(c01, zero);
  x.r[2] = V::unpacklo8(c23, zero);
  x.r[3] = V::unpackhi8(c23, zero);
  x.r[4] = V::unpacklo8(c45, zero);
  x.r[5] = V::unpackhi8(c45, zero);
  x.r[6] = V::unpacklo8(c67, zero);
  x.r[7] = V::unpackhi8(c67, zero);
}

// (lo, hi) 32-bit sums of one output, rounded and shifted, packed to 16 bits.
template <class V, int Shift>
inline typename V::reg descale(typename V::reg lo, typename V::reg hi) {
  const typename V::reg round = V::splat32(1 << (Shift - 1));
  lo = V::template shift_right_signed32<Shift>(V::add32(lo, round));
  hi = V::template shift_right_signed32<Shift>(V::add32(hi, round));
  return V::pack_signed32(lo, hi);
}

// One pass of the 8-point transform across the eight registers: x[k] holds
// input k of eight transforms; the outputs go to emit(i, j, out_i, out_j) in
// the pairs (0, 4), (2, 6), (1, 3), (5, 7), each pair as soon as it is done,
// so that a caller that stores them holds few values at once. Out0Offset is
// added to out0 before its shift: the first pass takes the samples as
// 0..255, and the level shift of all eight inputs (-128 each) appears only
// in out0, the sum of them all (in every other output the offsets cancel).
// The products, each output a sum of two or four of them:
//   out2 = e2 * 4433 + e3 * (4433 + 6270)
//   out6 = e2 * (4433 - 15137) + e3 * 4433
// and the odd part written out per output (z1..z5 expanded):
//   out1 = d0 * 11363 + d1 * 9633 + d2 * 6437 + d3 * 2260
//   out3 = d0 * 9633 - d1 * 2259 - d2 * 11362 - d3 * 6436
//   out5 = d0 * 6437 - d1 * 11362 + d2 * 2261 + d3 * 9633
//   out7 = d0 * 2260 - d1 * 6436 + d2 * 9633 - d3 * 11363
// The sums are the same integers as the reference's, so are their descaled values.
template <class V, int PlainShift, int ProductShift, int Out0Offset, class Emit>
inline void transform_pass(const Rows<V>& b, Emit emit) {
  using reg = typename V::reg;
  const reg* x = b.r;
  const reg s0 = V::add16(x[0], x[7]), d0 = V::sub16(x[0], x[7]);
  const reg s1 = V::add16(x[1], x[6]), d1 = V::sub16(x[1], x[6]);
  const reg s2 = V::add16(x[2], x[5]), d2 = V::sub16(x[2], x[5]);
  const reg s3 = V::add16(x[3], x[4]), d3 = V::sub16(x[3], x[4]);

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

  const reg d01_lo = V::unpacklo16(d0, d1), d01_hi = V::unpackhi16(d0, d1);
  const reg d23_lo = V::unpacklo16(d2, d3), d23_hi = V::unpackhi16(d2, d3);
  const auto odd = [&](reg c01, reg c23) {
    const reg lo = V::add32(V::madd16(d01_lo, c01), V::madd16(d23_lo, c23));
    const reg hi = V::add32(V::madd16(d01_hi, c01), V::madd16(d23_hi, c23));
    return descale<V, ProductShift>(lo, hi);
  };
  const reg out1 = odd(pair<V>(11363, 9633), pair<V>(6437, 2260));
  const reg out3 = odd(pair<V>(9633, -2259), pair<V>(-11362, -6436));
  emit(1, 3, out1, out3);
  const reg out5 = odd(pair<V>(6437, -11362), pair<V>(2261, 9633));
  const reg out7 = odd(pair<V>(2260, -6436), pair<V>(9633, -11363));
  emit(5, 7, out5, out7);
}

// The block from load_transposed in; its coefficient rows out through
// emit(i, j, row_i, row_j), the pairs of transform_pass.
template <class V, class Emit>
inline void forward_dct(const Rows<V>& b, Emit emit) {
  using reg = typename V::reg;
  Rows<V> rows;
  transform_pass<V, 0, 13, -1024>(b, [&](int i, int j, reg row_i, reg row_j) {  // rows
    rows.r[i] = row_i;
    rows.r[j] = row_j;
  });
  transpose(rows);
  transform_pass<V, 3, 16, 0>(rows, emit);  // columns
}

// The eight coefficients of row `row` quantised with a table in the fast
// quantiser's form (coding/quantize_fast.h), 16-byte aligned.
template <class V>
inline typename V::reg quantize_row(typename V::reg c, const int16_t* table, int row) {
  using reg = typename V::reg;
  const reg sign = V::template shift_right_signed16<15>(c);
  const reg magnitude = V::sub16(V::bit_xor(c, sign), sign);
  const reg scaled = V::mulhi_u16(V::template shift_left16<5>(magnitude), V::load_aligned_row16(table + 8 * row));
  const reg doubled = V::mulhi_u16(scaled, V::load_aligned_row16(table + 64 + 8 * row));  // floor(2|c| / q)
  const reg q = V::average_u16(doubled, V::zero());
  return V::sub16(V::bit_xor(q, sign), sign);
}

}  // namespace dct_flow
