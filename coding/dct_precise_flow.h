// The precise DCT of coding/fdct.cpp as a flow graph over a register type V
// (Sse2 or Avx2, platform/simd_*.h): eight 8-point transforms at once, one
// per 16-bit lane (of one block, or of two in Avx2's halves). Every output
// of the flow graph that carries a product is a sum of its inputs times
// constants, exact before its descaling shift, so it is formed here directly
// as such a sum: two multiply-adds of input pairs into 32-bit lanes, with
// the constants of the flow graph's products added up (each of these sums
// fits 16 bits). The inputs of the multiplies fit 16 bits in both passes
// (samples -128..127; the first pass's outputs within about +-4100), and so
// do the butterflies before them; the second pass's out0 and out4, sums of
// up to 32768 in magnitude, are formed in 32 bits as well.
//
// Only templates: a file instantiates them over its own V, so each form is
// compiled for its own instruction set.
#pragma once

#include <cstdint>

#include "platform/isa_form.h"

inline namespace KVJF_FORM {
namespace dct_precise_flow {

// The flow graph's constants, times 2^13 (coding/fdct.cpp).
constexpr int c0298 = 2446, c0390 = 3196, c0541 = 4433, c0765 = 6270, c0899 = 7373, c1175 = 9633, c1501 = 12299,
              c1847 = 15137, c1961 = 16069, c2053 = 16819, c2562 = 20995, c3072 = 25172;

// Odd outputs as sums over d0..d3 (d_k = x_k - x_{7-k}): out = sum d_k * odd[out][k].
struct Odd {
  int k[4];
};
constexpr Odd odd1{{c1501 - c0899 - c0390 + c1175, c1175, c1175 - c0390, c1175 - c0899}};
constexpr Odd odd3{{c1175, c3072 - c2562 - c1961 + c1175, c1175 - c2562, c1175 - c1961}};
constexpr Odd odd5{{c1175 - c0390, c1175 - c2562, c2053 - c2562 - c0390 + c1175, c1175}};
constexpr Odd odd7{{c1175 - c0899, c1175 - c1961, c1175, c0298 - c0899 - c1961 + c1175}};
// Even outputs over e2, e3: out2 = e2 * c0541 + e3 * (c0541 + c0765), out6 = e2 * (c0541 - c1847) + e3 * c0541.
constexpr int even2[2] = {c0541, c0541 + c0765};
constexpr int even6[2] = {c0541 - c1847, c0541};

constexpr bool fits16(int v) { return v >= -32768 && v <= 32767; }
constexpr bool fits16(const Odd& o) { return fits16(o.k[0]) && fits16(o.k[1]) && fits16(o.k[2]) && fits16(o.k[3]); }
static_assert(fits16(odd1) && fits16(odd3) && fits16(odd5) && fits16(odd7) && fits16(even2[1]) && fits16(even6[0]));

template <class V>
using reg = typename V::reg;

template <class V>
inline reg<V> pair(int first, int second) {
  return V::splat32(static_cast<int32_t>(static_cast<uint16_t>(first) |
                                         static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// a * fa + b * fb in each lane, descaled by Shift, back to 16 bits.
template <class V, int Shift>
inline reg<V> weighted2(reg<V> a, reg<V> b, int fa, int fb) {
  const reg<V> lo = V::unpacklo16(a, b), hi = V::unpackhi16(a, b);
  const reg<V> f = pair<V>(fa, fb);
  const reg<V> round = V::splat32(1 << (Shift - 1));
  const reg<V> l = V::template shift_right_signed32<Shift>(V::add32(V::madd16(lo, f), round));
  const reg<V> h = V::template shift_right_signed32<Shift>(V::add32(V::madd16(hi, f), round));
  return V::pack_signed32(l, h);
}

// d0 * o[0] + d1 * o[1] + d2 * o[2] + d3 * o[3], descaled by Shift.
template <class V, int Shift>
inline reg<V> weighted4(const reg<V> (&d)[4], const Odd& o) {
  const reg<V> lo01 = V::unpacklo16(d[0], d[1]), hi01 = V::unpackhi16(d[0], d[1]);
  const reg<V> lo23 = V::unpacklo16(d[2], d[3]), hi23 = V::unpackhi16(d[2], d[3]);
  const reg<V> f01 = pair<V>(o.k[0], o.k[1]), f23 = pair<V>(o.k[2], o.k[3]);
  const reg<V> round = V::splat32(1 << (Shift - 1));
  const reg<V> l = V::add32(V::add32(V::madd16(lo01, f01), V::madd16(lo23, f23)), round);
  const reg<V> h = V::add32(V::add32(V::madd16(hi01, f01), V::madd16(hi23, f23)), round);
  return V::pack_signed32(V::template shift_right_signed32<Shift>(l), V::template shift_right_signed32<Shift>(h));
}

// The second pass's out0 and out4 are sums of the eight first-pass outputs
// of a column (with signs), plus the rounding 2. Each first-pass output is
// bounded by its weights over samples -128..127 (a difference of two samples
// within +-255, of two pairs' sums within +-510): out0 = 4 (x0 + .. + x7)
// lies in -4096..4064, out4 = 4 (e0 - e1) within +-4080, and the others
// within their weighted bounds below. Eight of any of them and the 2 stay
// inside 16 bits, so those two outputs need no 32-bit lanes.
constexpr int magnitude(int v) { return v < 0 ? -v : v; }
constexpr int first_pass_bound(const Odd& o) {
  return (255 * (magnitude(o.k[0]) + magnitude(o.k[1]) + magnitude(o.k[2]) + magnitude(o.k[3])) + 1024) >> 11;
}
constexpr int first_pass_bound(const int (&even)[2]) {
  return (510 * (magnitude(even[0]) + magnitude(even[1])) + 1024) >> 11;
}
constexpr bool sums_fit16() {
  const int bounds[] = {4064, 4080, first_pass_bound(even2), first_pass_bound(even6), first_pass_bound(odd1),
                        first_pass_bound(odd3), first_pass_bound(odd5), first_pass_bound(odd7)};
  for (const int bound : bounds) {
    if (8 * bound + 2 > 32767) return false;
  }
  return 8 * -4096 + 2 >= -32768;
}
static_assert(sums_fit16());

// One pass: x[k] holds input k of eight transforms, one per lane; out[k]
// receives output k. FirstPass: out0 and out4 scaled up by 4, the others
// descaled by 11; otherwise out0 and out4 descaled by 2, the others by 15.
template <class V, bool FirstPass>
inline void transform8(const reg<V> (&x)[8], reg<V> (&out)[8]) {
  constexpr int shift = FirstPass ? 11 : 15;
  const reg<V> s0 = V::add16(x[0], x[7]), s1 = V::add16(x[1], x[6]);
  const reg<V> s2 = V::add16(x[2], x[5]), s3 = V::add16(x[3], x[4]);
  const reg<V> d[4] = {V::sub16(x[0], x[7]), V::sub16(x[1], x[6]), V::sub16(x[2], x[5]), V::sub16(x[3], x[4])};
  const reg<V> e0 = V::add16(s0, s3), e3 = V::sub16(s0, s3);
  const reg<V> e1 = V::add16(s1, s2), e2 = V::sub16(s1, s2);
  if constexpr (FirstPass) {
    out[0] = V::template shift_left16<2>(V::add16(e0, e1));
    out[4] = V::template shift_left16<2>(V::sub16(e0, e1));
  } else {
    // e0 + e1 and e0 - e1, with the rounding 2, fit 16 bits: see sums_fit16.
    const reg<V> two = V::splat16(2);
    out[0] = V::template shift_right_signed16<2>(V::add16(V::add16(e0, e1), two));
    out[4] = V::template shift_right_signed16<2>(V::add16(V::sub16(e0, e1), two));
  }
  out[2] = weighted2<V, shift>(e2, e3, even2[0], even2[1]);
  out[6] = weighted2<V, shift>(e2, e3, even6[0], even6[1]);
  out[1] = weighted4<V, shift>(d, odd1);
  out[3] = weighted4<V, shift>(d, odd3);
  out[5] = weighted4<V, shift>(d, odd5);
  out[7] = weighted4<V, shift>(d, odd7);
}

// The 8x8 transpose of 16-bit lanes: t[k] lane r = v[r] lane k (in each
// 128-bit half of Avx2's registers).
template <class V>
inline void transpose(const reg<V> (&v)[8], reg<V> (&t)[8]) {
  const reg<V> a0 = V::unpacklo16(v[0], v[1]), a1 = V::unpackhi16(v[0], v[1]);
  const reg<V> a2 = V::unpacklo16(v[2], v[3]), a3 = V::unpackhi16(v[2], v[3]);
  const reg<V> a4 = V::unpacklo16(v[4], v[5]), a5 = V::unpackhi16(v[4], v[5]);
  const reg<V> a6 = V::unpacklo16(v[6], v[7]), a7 = V::unpackhi16(v[6], v[7]);
  const reg<V> b0 = V::unpacklo32(a0, a2), b1 = V::unpackhi32(a0, a2);
  const reg<V> b2 = V::unpacklo32(a1, a3), b3 = V::unpackhi32(a1, a3);
  const reg<V> b4 = V::unpacklo32(a4, a6), b5 = V::unpackhi32(a4, a6);
  const reg<V> b6 = V::unpacklo32(a5, a7), b7 = V::unpackhi32(a5, a7);
  t[0] = V::unpacklo64(b0, b4);
  t[1] = V::unpackhi64(b0, b4);
  t[2] = V::unpacklo64(b1, b5);
  t[3] = V::unpackhi64(b1, b5);
  t[4] = V::unpacklo64(b2, b6);
  t[5] = V::unpackhi64(b2, b6);
  t[6] = V::unpacklo64(b3, b7);
  t[7] = V::unpackhi64(b3, b7);
}

// The whole transform of rows[r] (row r's samples less 128, in 16-bit
// lanes) into result[v], coefficient row v.
template <class V>
[[gnu::always_inline]] inline void transform_block(const reg<V> (&rows)[8], reg<V> (&result)[8]) {
  // Pass 1 on the rows: input k of every row is column k.
  reg<V> columns[8], first[8];
  transpose<V>(rows, columns);
  transform8<V, true>(columns, first);
  // first[k] lane r is row r's output k: back to rows, then pass 2 down the
  // columns, whose output v is coefficient row v.
  reg<V> again[8];
  transpose<V>(first, again);
  transform8<V, false>(again, result);
}

}  // namespace dct_precise_flow
}  // namespace KVJF_FORM
