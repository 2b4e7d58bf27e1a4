// The precise arithmetic's 24-bit converter in SSE2, 16 pixels a step: the
// sums of intake/color_precise.cpp formed exactly in 32-bit lanes by
// multiply-adds of channel pairs. A 16-bit lane holds no factor above
// 32767, so 0.58700 (38470) is taken as twice 19235 on the pair (G, G), and
// 0.5 (32768) as twice 16384. The rest of a row goes through the plain form.
#include <cstddef>

#include "intake/bgr_deinterleave_sse2.h"
#include "intake/color_precise.h"
#include "intake/color_precise_simd.h"

namespace {

// Two 16-bit factors for the pair (first channel, second channel) of each lane.
inline __m128i factors(int16_t first, int16_t second) {
  return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first) |
                                             static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// One sample of four pixels: madd(a, fa) + madd(b, fb) + offset, shifted down
// by 16 (every sum is non-negative with its offset).
inline __m128i sample4(__m128i a, __m128i fa, __m128i b, __m128i fb, __m128i offset) {
  return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(a, fa), _mm_madd_epi16(b, fb)), offset), 16);
}

struct Planes {
  __m128i y, cb, cr;  // eight pixels' samples in 16-bit lanes
};

// Eight pixels whose channels are in the low eight bytes of b, g and r.
inline Planes samples8(__m128i b8, __m128i g8, __m128i r8) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_unpacklo_epi8(b8, zero), g = _mm_unpacklo_epi8(g8, zero), r = _mm_unpacklo_epi8(r8, zero);
  const __m128i luma_offset = _mm_set1_epi32(1 << 15);
  const __m128i chroma_offset = _mm_set1_epi32((128 << 16) + (1 << 15) - 1);
  const __m128i f_rb = factors(19595, 7471), f_gg = factors(19235, 19235);
  const __m128i f_rg = factors(-11059, -21709), f_half = factors(16384, 16384), f_gb = factors(-27439, -5329);
  Planes out;
  __m128i lo[3], hi[3];
  {
    const __m128i rb_lo = _mm_unpacklo_epi16(r, b), rb_hi = _mm_unpackhi_epi16(r, b);
    const __m128i gg_lo = _mm_unpacklo_epi16(g, g), gg_hi = _mm_unpackhi_epi16(g, g);
    lo[0] = sample4(rb_lo, f_rb, gg_lo, f_gg, luma_offset);
    hi[0] = sample4(rb_hi, f_rb, gg_hi, f_gg, luma_offset);
  }
  {
    const __m128i rg_lo = _mm_unpacklo_epi16(r, g), rg_hi = _mm_unpackhi_epi16(r, g);
    const __m128i bb_lo = _mm_unpacklo_epi16(b, b), bb_hi = _mm_unpackhi_epi16(b, b);
    lo[1] = sample4(rg_lo, f_rg, bb_lo, f_half, chroma_offset);
    hi[1] = sample4(rg_hi, f_rg, bb_hi, f_half, chroma_offset);
  }
  {
    const __m128i rr_lo = _mm_unpacklo_epi16(r, r), rr_hi = _mm_unpackhi_epi16(r, r);
    const __m128i gb_lo = _mm_unpacklo_epi16(g, b), gb_hi = _mm_unpackhi_epi16(g, b);
    lo[2] = sample4(rr_lo, f_half, gb_lo, f_gb, chroma_offset);
    hi[2] = sample4(rr_hi, f_half, gb_hi, f_gb, chroma_offset);
  }
  out.y = _mm_packs_epi32(lo[0], hi[0]);
  out.cb = _mm_packs_epi32(lo[1], hi[1]);
  out.cr = _mm_packs_epi32(lo[2], hi[2]);
  return out;
}

inline void convert16(const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  using bgr_sse2::high_half;
  __m128i v[3];
  bgr_sse2::deinterleave16(source, v);
  const Planes even = samples8(v[0], high_half(v[0]), v[1]);
  const Planes odd = samples8(high_half(v[1]), v[2], high_half(v[2]));
  // Samples are 0..255: the odd pixel's goes into the high byte of its lane.
  const auto join = [](__m128i even_lanes, __m128i odd_lanes) {
    return _mm_or_si128(even_lanes, _mm_slli_epi16(odd_lanes, 8));
  };
  Sse2::store(y_out, join(even.y, odd.y));
  Sse2::store(cb_out, join(even.cb, odd.cb));
  Sse2::store(cr_out, join(even.cr, odd.cr));
}

}  // namespace

void convert_bgr_row_precise_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                  uint8_t* cr_out) {
  const int32_t width = job->width;
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) convert16(source + 3 * j, y_out + j, cb_out + j, cr_out + j);
  for (; j < width; ++j) {
    const uint8_t* px = source + 3 * static_cast<ptrdiff_t>(j);
    const PreciseSamples s = precise_samples(px[2], px[1], px[0]);
    y_out[j] = s.y;
    cb_out[j] = s.cb;
    cr_out[j] = s.cr;
  }
}
