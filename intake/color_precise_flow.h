// The precise arithmetic's 24-bit conversion of 16 pixels as a flow graph
// over a register type V (Sse2 or Avx2, platform/simd_*.h; in Avx2 each
// 128-bit half converts its own 16 pixels): the sums of
// intake/color_precise.cpp formed exactly in 32-bit lanes by multiply-adds
// of channel pairs. A 16-bit lane holds no factor above 32767, so 0.58700
// (38470) is taken as 19235 twice, once in each pair, and 0.5 (32768) as
// twice 16384.
//
// Only templates: a file instantiates them over its own V, so each form is
// compiled for its own instruction set.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

template <class V>
struct Planes {
  reg<V> y, cb, cr;  // eight pixels' samples in 16-bit lanes
};

// B * 32768 + (the other channels' sum): the lane pair (B, G) times
// (16384, 0), doubled. 32768 does not fit a 16-bit factor; this takes it
// from the interleave the luma sum already made, with no unpack of its own.
template <class V>
inline reg<V> plus_twice(reg<V> sum, reg<V> half_of_first) {
  return V::add32(sum, V::add32(half_of_first, half_of_first));
}

// Eight pixels whose channels are in the low eight bytes of b, g and r.
// Only two interleaves, (R, G) and (B, G), feed all three sums:
//   Y  = (R, G) (19595, 19235) + (B, G) (7471, 19235)
//   Cb = (R, G) (-11059, -21709) + 2 (B, G) (16384, 0)
//   Cr = (B, G) (-5329, -27439) + 2 (R, G) (16384, 0)
template <class V>
inline Planes<V> samples8(reg<V> b8, reg<V> g8, reg<V> r8) {
  const reg<V> zero = V::zero();
  const reg<V> b = V::unpacklo8(b8, zero), g = V::unpacklo8(g8, zero), r = V::unpacklo8(r8, zero);
  const reg<V> luma_offset = V::splat32(1 << 15);
  const reg<V> chroma_offset = V::splat32((128 << 16) + (1 << 15) - 1);
  const reg<V> f_y_rg = factors<V>(19595, 19235), f_y_bg = factors<V>(7471, 19235);
  const reg<V> f_cb_rg = factors<V>(-11059, -21709), f_cr_bg = factors<V>(-5329, -27439);
  const reg<V> f_half_first = factors<V>(16384, 0);
  const reg<V> rg[2] = {V::unpacklo16(r, g), V::unpackhi16(r, g)};
  const reg<V> bg[2] = {V::unpacklo16(b, g), V::unpackhi16(b, g)};
  reg<V> y[2], cb[2], cr[2];
  for (int h = 0; h < 2; ++h) {
    y[h] = V::template shift_right_signed32<16>(
        V::add32(V::add32(V::madd16(rg[h], f_y_rg), V::madd16(bg[h], f_y_bg)), luma_offset));
    cb[h] = V::template shift_right_signed32<16>(
        plus_twice<V>(V::add32(V::madd16(rg[h], f_cb_rg), chroma_offset), V::madd16(bg[h], f_half_first)));
    cr[h] = V::template shift_right_signed32<16>(
        plus_twice<V>(V::add32(V::madd16(bg[h], f_cr_bg), chroma_offset), V::madd16(rg[h], f_half_first)));
  }
  Planes<V> out;
  out.y = V::pack_signed32(y[0], y[1]);
  out.cb = V::pack_signed32(cb[0], cb[1]);
  out.cr = V::pack_signed32(cr[0], cr[1]);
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

// The first `width` pixels of a 24-bit row in 16-pixel steps over a
// 128-bit V: the tail as one more step over the last 16 pixels (the pixels
// it converts again come out as they did), a row narrower than one step
// through a step's room.
template <class V>
inline void convert_row_by16(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out,
                             uint8_t* cr_out) {
  const auto step = [](const uint8_t* at, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    reg<V> v[3] = {V::load(at), V::load(at + 16), V::load(at + 32)};
    convert16<V>(v, y, cb, cr);
  };
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) step(source + 3 * static_cast<ptrdiff_t>(j), y_out + j, cb_out + j, cr_out + j);
  if (j == width) return;
  if (width >= 16) {
    const int32_t last = width - 16;
    step(source + 3 * static_cast<ptrdiff_t>(last), y_out + last, cb_out + last, cr_out + last);
    return;
  }
  uint8_t pixels[48] = {}, y[16], cb[16], cr[16];
  const auto n = static_cast<size_t>(width);
  std::memcpy(pixels, source, 3 * n);
  step(pixels, y, cb, cr);
  std::memcpy(y_out, y, n);
  std::memcpy(cb_out, cb, n);
  std::memcpy(cr_out, cr, n);
}

}  // namespace color_precise_flow
}  // namespace KVJF_FORM
