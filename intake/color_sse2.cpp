// The 24-bit and grey-ramp converters in SSE2, 16 pixels a step; the rest
// of a row as one step over its last 16 pixels, or, in a row narrower than
// that, through the multipliers one pixel at a time.
#include <cstddef>

#include "intake/color_fast.h"
#include "intake/bgr_deinterleave_sse2.h"
#include "intake/color_flow.h"
#include "platform/simd_sse2.h"

namespace {

using color_flow::Table;

// One table entry through its multiplier (the magnitude for negative k).
constexpr int32_t entry(Table table, int c) {
  const ColorMultiplier m = color_multipliers[table];
  return c * m.high + ((c * m.low) >> 16);
}

struct Samples {
  uint8_t y, cb, cr;
};

// What the SIMD lanes compute, for one pixel.
constexpr Samples multiplier_samples(int r, int g, int b) {
  using namespace color_flow;
  const int32_t y = (entry(yr, r) + entry(yg, g) + entry(yb, b)) >> 7;
  const int32_t cb = ((entry(cbb, b) - entry(cbr, r) - entry(cbg, g)) >> 7) + 128;
  const int32_t cr = ((entry(crr, r) - entry(crg, g) - entry(crb, b)) >> 7) + 128;
  return {static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr)};
}

// 16 pixels. The even pixels' samples sit in the low bytes of 16-bit lanes,
// shifted down by 7; the odd pixels' in the high bytes, shifted up by 1 and
// masked; their sum is the 16 bytes in pixel order. The differences are
// signed bytes until one addition of 128 to each byte, 0x8080 per lane (the
// even byte's borrow into the odd one is part of that sum).
inline void convert16(const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out,
                      const color_flow::FactorRow* factors) {
  using bgr_sse2::high_half;
  __m128i v[3];
  bgr_sse2::deinterleave16(source, v);
  const __m128i zero = Sse2::zero();
  // v[0]: blue and green of the even pixels; v[1]: their red, then the odd
  // pixels' blue; v[2]: the odd pixels' green and red.
  const auto even = color_flow::sums<Sse2>(_mm_unpacklo_epi8(v[0], zero), _mm_unpacklo_epi8(high_half(v[0]), zero),
                                           _mm_unpacklo_epi8(v[1], zero), factors);
  const __m128i y_even = _mm_srli_epi16(even.y, 7);
  const __m128i cb_even = _mm_srai_epi16(even.cb, 7);
  const __m128i cr_even = _mm_srai_epi16(even.cr, 7);
  const auto odd = color_flow::sums<Sse2>(_mm_unpacklo_epi8(high_half(v[1]), zero), _mm_unpacklo_epi8(v[2], zero),
                                          _mm_unpacklo_epi8(high_half(v[2]), zero), factors);
  const __m128i high_byte = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8080));
  const auto join = [&](__m128i even_lanes, __m128i odd_sums) {
    return _mm_add_epi16(even_lanes, _mm_and_si128(_mm_slli_epi16(odd_sums, 1), high_byte));
  };
  Sse2::store(y_out, join(y_even, odd.y));
  Sse2::store(cb_out, _mm_add_epi16(join(cb_even, odd.cb), bias));
  Sse2::store(cr_out, _mm_add_epi16(join(cr_even, odd.cr), bias));
}

// Luma of grey pixels: (y_r[v] + y_g[v] + y_b[v]) >> 7 is v - 1, or 0 for 0,
// but for the few v whose three products are whole numbers, where it is v.
constexpr int grey_luma(int v) { return multiplier_samples(v, v, v).y; }
struct GreyExceptions {
  int count;
  uint8_t value[8];
};
constexpr GreyExceptions find_grey_exceptions() {
  GreyExceptions e{};
  for (int v = 1; v < 256; ++v) {
    if (grey_luma(v) == v - 1) continue;
    if (grey_luma(v) != v || e.count == 8) return {-1, {}};
    e.value[e.count++] = static_cast<uint8_t>(v);
  }
  return e;
}
constexpr GreyExceptions grey_exceptions = find_grey_exceptions();
static_assert(grey_luma(0) == 0 && grey_exceptions.count >= 0, "grey luma is no longer v - 1 with exceptions");

inline __m128i grey_row16(__m128i v) {
  __m128i y = _mm_subs_epu8(v, _mm_set1_epi8(1));
  for (int i = 0; i < grey_exceptions.count; ++i) {
    // 0xFF (minus one) where v is an exception: one back.
    y = _mm_sub_epi8(y, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(grey_exceptions.value[i]))));
  }
  return y;
}

}  // namespace

void convert_bgr_sse2(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  const color_flow::FactorRow* factors = color_flow::whole_factors();
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) convert16(source + 3 * j, y_out + j, cb_out + j, cr_out + j, factors);
  if (j < width && width >= 16) {
    // The tail as one more step over the last 16 pixels: the pixels it
    // converts again come out as they did.
    const int32_t last = width - 16;
    convert16(source + 3 * last, y_out + last, cb_out + last, cr_out + last, factors);
    return;
  }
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
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) Sse2::store(y_out + j, grey_row16(Sse2::load(source + j)));
  if (j < width && width >= 16) {
    // As in the 24-bit tail: one more step over the last 16 pixels.
    Sse2::store(y_out + width - 16, grey_row16(Sse2::load(source + width - 16)));
    return;
  }
  for (; j < width; ++j) y_out[j] = static_cast<uint8_t>(grey_luma(source[j]));
}
