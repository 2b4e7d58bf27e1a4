// The 24-bit converter in AVX2: 32 pixels a step through the same flow
// graph as the SSE2 one (intake/color_flow.h), so the same samples; the
// rest of a row through the SSE2 converter.
#include <immintrin.h>

#include "intake/color_fast.h"

// Everything below is compiled for AVX2 (the job's stages take this form
// only where cpu_has_avx2()). GCC takes a target region; clang ignores it and
// needs the attribute applied to each function instead. The headers of
// templates and register operations come inside the region, so that their
// code here is AVX2 code.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "intake/color_flow.h"
#include "platform/simd_avx2.h"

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
  color_flow::store_samples<Avx2>(channel, y_out, cb_out, cr_out);
}

}  // namespace

void convert_bgr_row_avx2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                          uint8_t* cr_out) {
  const int32_t width = job->width;
  int32_t j = 0;
  for (; j + 32 <= width; j += 32) convert32(source + 3 * j, y_out + j, cb_out + j, cr_out + j);
  convert_bgr_sse2(source + 3 * j, width - j, y_out + j, cb_out + j, cr_out + j);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
