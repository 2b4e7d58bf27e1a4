// The 24-bit and grey-ramp converters in SSE2, 16 pixels a step, the rest
// of a row through the multipliers one pixel at a time.
#include <cstddef>

#include "intake/color_fast.h"
#include "intake/color_flow.h"
#include "platform/simd_sse2.h"

namespace {

using color_flow::Table;

// One table entry through its multiplier (the magnitude for negative k).
inline int32_t entry(Table table, int c) {
  const ColorMultiplier m = color_multipliers[table];
  return c * m.high + ((c * m.low) >> 16);
}

struct Samples {
  uint8_t y, cb, cr;
};

// What the SIMD lanes compute, for one pixel.
inline Samples multiplier_samples(int r, int g, int b) {
  using namespace color_flow;
  const int32_t y = (entry(yr, r) + entry(yg, g) + entry(yb, b)) >> 7;
  const int32_t cb = ((entry(cbb, b) - entry(cbr, r) - entry(cbg, g)) >> 7) + 128;
  const int32_t cr = ((entry(crr, r) - entry(crg, g) - entry(crb, b)) >> 7) + 128;
  return {static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr)};
}

// One step of the shuffle that interleaves the first and the second half of
// the 48 bytes held in v[0..2]: byte i moves to position 2i mod 47. Four
// steps move byte i to 16i mod 47, which is 16 * (i mod 3) + i / 3: the
// blue, green and red bytes of 16 pixels end up in v[0], v[1] and v[2].
inline void interleave_halves(__m128i (&v)[3]) {
  const __m128i a = _mm_unpacklo_epi8(v[0], _mm_srli_si128(v[1], 8));
  const __m128i b = _mm_unpackhi_epi8(v[0], _mm_slli_si128(v[2], 8));
  const __m128i c = _mm_unpacklo_epi8(v[1], _mm_srli_si128(v[2], 8));
  v[0] = a;
  v[1] = b;
  v[2] = c;
}

inline void convert16(const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  __m128i v[3] = {Sse2::load(source), Sse2::load(source + 16), Sse2::load(source + 32)};
  for (int step = 0; step < 4; ++step) interleave_halves(v);
  color_flow::store_samples<Sse2>(v, y_out, cb_out, cr_out);
}

}  // namespace

void convert_bgr_sse2(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) convert16(source + 3 * j, y_out + j, cb_out + j, cr_out + j);
  for (; j < width; ++j) {
    const uint8_t* px = source + 3 * static_cast<ptrdiff_t>(j);
    const Samples s = multiplier_samples(px[2], px[1], px[0]);
    y_out[j] = s.y;
    cb_out[j] = s.cb;
    cr_out[j] = s.cr;
  }
}

void convert_bgr_row_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                          uint8_t* cr_out) {
  convert_bgr_sse2(source, job->width, y_out, cb_out, cr_out);
}

void convert_grey_ramp_row(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* /*cb_out*/,
                           uint8_t* /*cr_out*/) {
  const int32_t width = job->width;
  const __m128i zero = Sse2::zero();
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) {
    const __m128i v = Sse2::load(source + j);
    const __m128i lo = color_flow::grey_luma<Sse2>(Sse2::unpacklo8(v, zero));
    const __m128i hi = color_flow::grey_luma<Sse2>(Sse2::unpackhi8(v, zero));
    Sse2::store(y_out + j, Sse2::pack_unsigned16(lo, hi));
  }
  for (; j < width; ++j) y_out[j] = multiplier_samples(source[j], source[j], source[j]).y;
}
