// 16 pixels of 24-bit BGR (48 bytes) taken apart into channels in SSE2.
#pragma once

#include "platform/simd_sse2.h"

namespace bgr_sse2 {

// One step of the shuffle that interleaves the first and the second half of
// the 48 bytes held in v[0..2]: byte i moves to position 2i mod 47. Three
// steps move byte i (channel i mod 3 of pixel i / 3) to 8i mod 47, which puts
// the blue, green and red bytes of the even pixels, in order, in the first
// 24 bytes and those of the odd pixels in the last 24. The high halves come
// down by pshufd, which leaves its source as it was: no register copies.
inline __m128i high_half(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)); }
inline void interleave_halves(__m128i (&v)[3]) {
  const __m128i a = _mm_unpacklo_epi8(v[0], high_half(v[1]));
  const __m128i b = _mm_unpacklo_epi8(high_half(v[0]), v[2]);
  const __m128i c = _mm_unpacklo_epi8(v[1], high_half(v[2]));
  v[0] = a;
  v[1] = b;
  v[2] = c;
}

// After three steps: v[0] holds the even pixels' blue (low 8 bytes) and
// green (high 8), v[1] their red and the odd pixels' blue, v[2] the odd
// pixels' green and red.
inline void deinterleave16(const uint8_t* source, __m128i (&v)[3]) {
  v[0] = Sse2::load(source);
  v[1] = Sse2::load(source + 16);
  v[2] = Sse2::load(source + 32);
  for (int step = 0; step < 3; ++step) interleave_halves(v);
}

}  // namespace bgr_sse2
