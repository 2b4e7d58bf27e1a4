// The precise arithmetic's 24-bit conversion of 16 pixels as a flow graph
// over a register type V (Sse2 or Avx2, platform/simd_*.h; in Avx2 each
// 128-bit half converts its own 16 pixels): the sums of
// intake/color_precise.cpp formed exactly in 32-bit lanes by multiply-adds
// of channel pairs. A 16-bit lane holds no factor above 32767, so 0.58700
// (38470) is taken as twice 19235 on the pair (G, G), and 0.5 (32768) as
// twice 16384.
//
// Only templates: a file instantiates them over its own V, so each form is
// compiled for its own instruction set.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "platform/isa_form.h"

inline namespace KVJF_FORM {
namespace color_precise_flow {

template <class V>
using reg = typename V::reg;

// The high eight bytes of v in its low eight (of each 128-bit half), by
// pshufd, which leaves its source as it was: no register copies.
template <class V>
inline reg<V> high_half(reg<V> v) {
  if constexpr (sizeof(reg<V>) == 16) return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2));
  else return _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2));
}

// One step of the shuffle that interleaves the first and the second half of
// the 48 bytes held in v[0..2]: byte i moves to position 2i mod 47. Three
// steps move byte i (channel i mod 3 of pixel i / 3) to 8i mod 47, which puts
// the blue, green and red bytes of the even pixels, in order, in the first
// 24 bytes and those of the odd pixels in the last 24.
template <class V>
inline void interleave_halves(reg<V> (&v)[3]) {
  const reg<V> a = V::unpacklo8(v[0], high_half<V>(v[1]));
  const reg<V> b = V::unpacklo8(high_half<V>(v[0]), v[2]);
  const reg<V> c = V::unpacklo8(v[1], high_half<V>(v[2]));
  v[0] = a;
  v[1] = b;
  v[2] = c;
}

// Two 16-bit factors for the pair (first channel, second channel) of each lane.
template <class V>
inline reg<V> factors(int16_t first, int16_t second) {
  return V::splat32(static_cast<int32_t>(static_cast<uint16_t>(first) |
                                         static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// One sample of four pixels: madd(a, fa) + madd(b, fb) + offset, shifted down
// by 16 (every sum is non-negative with its offset).
template <class V>
inline reg<V> sample4(reg<V> a, reg<V> fa, reg<V> b, reg<V> fb, reg<V> offset) {
  return V::template shift_right_signed32<16>(V::add32(V::add32(V::madd16(a, fa), V::madd16(b, fb)), offset));
}

template <class V>
struct Planes {
  reg<V> y, cb, cr;  // eight pixels' samples in 16-bit lanes
};

// Eight pixels whose channels are in the low eight bytes of b, g and r.
template <class V>
inline Planes<V> samples8(reg<V> b8, reg<V> g8, reg<V> r8) {
  const reg<V> zero = V::zero();
  const reg<V> b = V::unpacklo8(b8, zero), g = V::unpacklo8(g8, zero), r = V::unpacklo8(r8, zero);
  const reg<V> luma_offset = V::splat32(1 << 15);
  const reg<V> chroma_offset = V::splat32((128 << 16) + (1 << 15) - 1);
  const reg<V> f_rb = factors<V>(19595, 7471), f_gg = factors<V>(19235, 19235);
  const reg<V> f_rg = factors<V>(-11059, -21709), f_half = factors<V>(16384, 16384), f_gb = factors<V>(-27439, -5329);
  Planes<V> out;
  reg<V> lo[3], hi[3];
  {
    const reg<V> rb_lo = V::unpacklo16(r, b), rb_hi = V::unpackhi16(r, b);
    const reg<V> gg_lo = V::unpacklo16(g, g), gg_hi = V::unpackhi16(g, g);
    lo[0] = sample4<V>(rb_lo, f_rb, gg_lo, f_gg, luma_offset);
    hi[0] = sample4<V>(rb_hi, f_rb, gg_hi, f_gg, luma_offset);
  }
  {
    const reg<V> rg_lo = V::unpacklo16(r, g), rg_hi = V::unpackhi16(r, g);
    const reg<V> bb_lo = V::unpacklo16(b, b), bb_hi = V::unpackhi16(b, b);
    lo[1] = sample4<V>(rg_lo, f_rg, bb_lo, f_half, chroma_offset);
    hi[1] = sample4<V>(rg_hi, f_rg, bb_hi, f_half, chroma_offset);
  }
  {
    const reg<V> rr_lo = V::unpacklo16(r, r), rr_hi = V::unpackhi16(r, r);
    const reg<V> gb_lo = V::unpacklo16(g, b), gb_hi = V::unpackhi16(g, b);
    lo[2] = sample4<V>(rr_lo, f_half, gb_lo, f_gb, chroma_offset);
    hi[2] = sample4<V>(rr_hi, f_half, gb_hi, f_gb, chroma_offset);
  }
  out.y = V::pack_signed32(lo[0], hi[0]);
  out.cb = V::pack_signed32(lo[1], hi[1]);
  out.cr = V::pack_signed32(lo[2], hi[2]);
  return out;
}

// Samples are 0..255: the odd pixel's goes into the high byte of its lane
// (an add, as the bytes do not overlap).
template <class V>
inline reg<V> join(reg<V> even_lanes, reg<V> odd_lanes) {
  return V::add16(even_lanes, V::template shift_left16<8>(odd_lanes));
}

// The 16 pixels of v (48 bytes in three registers, per 128-bit half) into
// y_out, cb_out and cr_out, a register each.
template <class V>
inline void convert16(reg<V> (&v)[3], uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  for (int step = 0; step < 3; ++step) interleave_halves<V>(v);
  // v[0]: the even pixels' blue and green, v[1] their red and the odd
  // pixels' blue, v[2] the odd pixels' green and red.
  const Planes<V> even = samples8<V>(v[0], high_half<V>(v[0]), v[1]);
  const Planes<V> odd = samples8<V>(high_half<V>(v[1]), v[2], high_half<V>(v[2]));
  V::store(y_out, join<V>(even.y, odd.y));
  V::store(cb_out, join<V>(even.cb, odd.cb));
  V::store(cr_out, join<V>(even.cr, odd.cr));
}

}  // namespace color_precise_flow
}  // namespace KVJF_FORM
