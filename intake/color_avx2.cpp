#include "intake/color_avx2.h"

#include "intake/color_fast.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

// Everything below is compiled for AVX2 (callers check the CPU first). GCC
// takes a target region; clang ignores it and needs the attribute applied to
// each function instead.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

// Byte shuffles that gather one channel of 16 pixels (48 bytes in three
// registers) from each of the three registers: entry p of table [channel][k]
// is the index in register k of channel byte 3p + channel, or 0x80 (zero)
// when that byte lies in another register.
constexpr auto make_gathers() {
  struct Gathers {
    uint8_t at[3][3][16];
  } g{};
  for (int channel = 0; channel < 3; ++channel)
    for (int k = 0; k < 3; ++k)
      for (int p = 0; p < 16; ++p) {
        const int byte = 3 * p + channel;
        g.at[channel][k][p] = static_cast<uint8_t>(byte / 16 == k ? byte % 16 : 0x80);
      }
  return g;
}
constexpr auto gathers = make_gathers();

inline __m256i gather_mask(int channel, int k) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gathers.at[channel][k])));
}

inline __m256i splat(uint16_t v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }

inline __m256i term(__m256i c, int table) {
  const ColorMultiplier m = color_multipliers[table];
  return _mm256_add_epi16(_mm256_mullo_epi16(c, splat(m.high)), _mm256_mulhi_epu16(c, splat(m.low)));
}

enum { yb, yg, yr, cbb, cbg, cbr, crb, crg, crr };

inline void samples16(__m256i b, __m256i g, __m256i r, __m256i& y, __m256i& cb, __m256i& cr) {
  const __m256i bias = _mm256_set1_epi16(128);
  y = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(term(r, yr), term(g, yg)), term(b, yb)), 7);
  cb = _mm256_add_epi16(
      _mm256_srai_epi16(_mm256_sub_epi16(_mm256_sub_epi16(term(b, cbb), term(r, cbr)), term(g, cbg)), 7), bias);
  cr = _mm256_add_epi16(
      _mm256_srai_epi16(_mm256_sub_epi16(_mm256_sub_epi16(term(r, crr), term(g, crg)), term(b, crb)), 7), bias);
}

inline __m256i load_halves(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// 32 pixels: pixels 0..15 in the low halves, 16..31 in the high halves.
inline void convert32(const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  const __m256i v[3] = {load_halves(source, source + 48), load_halves(source + 16, source + 64),
                        load_halves(source + 32, source + 80)};
  __m256i channel[3];
  for (int c = 0; c < 3; ++c) {
    channel[c] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v[0], gather_mask(c, 0)),
                                                 _mm256_shuffle_epi8(v[1], gather_mask(c, 1))),
                                 _mm256_shuffle_epi8(v[2], gather_mask(c, 2)));
  }
  const __m256i zero = _mm256_setzero_si256();
  __m256i y0, cb0, cr0, y1, cb1, cr1;
  // Per half: pixels 0..7 (16..23) in the low unpack, 8..15 (24..31) in the high one.
  samples16(_mm256_unpacklo_epi8(channel[0], zero), _mm256_unpacklo_epi8(channel[1], zero),
            _mm256_unpacklo_epi8(channel[2], zero), y0, cb0, cr0);
  samples16(_mm256_unpackhi_epi8(channel[0], zero), _mm256_unpackhi_epi8(channel[1], zero),
            _mm256_unpackhi_epi8(channel[2], zero), y1, cb1, cr1);
  // The pack works per half too, which puts the pixels back in order.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(y_out), _mm256_packus_epi16(y0, y1));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb_out), _mm256_packus_epi16(cb0, cb1));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr_out), _mm256_packus_epi16(cr0, cr1));
}

}  // namespace

void convert_bgr_avx2(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  int32_t j = 0;
  for (; j + 32 <= width; j += 32) convert32(source + 3 * j, y_out + j, cb_out + j, cr_out + j);
  convert_bgr_fast(source + 3 * j, width - j, y_out + j, cb_out + j, cr_out + j);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

void convert_bgr_avx2(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  convert_bgr_fast(source, width, y_out, cb_out, cr_out);
}

#endif
