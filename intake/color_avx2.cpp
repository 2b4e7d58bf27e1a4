// The 24-bit converter in AVX2: 32 pixels a step, the same samples as the
// SSE2 one (the fractions of intake/color_flow.h, the whole parts as
// byte-pair products); the rest of a row as one step over its last 32
// pixels, or through the SSE2 converter in a row narrower than that.
#define KVJF_FORM_AVX2 1

#include <immintrin.h>

#include "intake/color_fast.h"

// Everything below is compiled for the AVX2 form (the job's stages take it
// only where cpu_has_avx2()). The headers of templates and register
// operations come inside the region, so that their code here is AVX2 code.
#include "platform/form_avx2_begin.h"

#include "intake/color_flow.h"
#include "platform/simd_avx2.h"

namespace {

using namespace color_flow;

// A step's 96 source bytes come as three registers of 16-byte windows:
// window w holds bytes 16w.. in its low half and 48 + 16w.. in its high
// half, so each half sees the first or the second 16 pixels, 48 bytes.
// Within a half, pixel group 0 (pixels 0..7, bytes 0..23) comes from windows
// 0 and 1, group 1 (pixels 8..15, bytes 24..47) from windows 1 and 2.
//
// Byte shuffles that gather, for the 8 pixels of a group, their blue and
// green as the two bytes of a 16-bit lane (pairs) or their red as a 16-bit
// lane (red), from one of its two windows: 0x80 (zero) for a byte in the
// other window. The same in both halves of a row; read through a hidden
// pointer (color_flow::hidden), so that they stay operands in memory rather
// than registers spilled to the stack before the loop.
struct alignas(32) ShuffleRow {
  uint8_t byte[32];
};
struct Gathers {
  ShuffleRow pairs[2][2];  // [group][first or second window]
  ShuffleRow red[2][2];
};
constexpr Gathers make_gathers() {
  Gathers g{};
  for (int group = 0; group < 2; ++group)
    for (int k = 0; k < 2; ++k) {
      const int window = group + k;
      const auto from = [&](int byte) { return static_cast<uint8_t>(byte / 16 == window ? byte % 16 : 0x80); };
      for (int half = 0; half < 32; half += 16)
        for (int p = 0; p < 8; ++p) {
          const int pixel = 8 * group + p;
          g.pairs[group][k].byte[half + 2 * p] = from(3 * pixel);
          g.pairs[group][k].byte[half + 2 * p + 1] = from(3 * pixel + 1);
          g.red[group][k].byte[half + 2 * p] = from(3 * pixel + 2);
          g.red[group][k].byte[half + 2 * p + 1] = 0x80;
        }
    }
  return g;
}
constexpr Gathers gathers = make_gathers();

inline __m256i gather(const ShuffleRow (&masks)[2], __m256i first, __m256i second) {
  return _mm256_or_si256(_mm256_shuffle_epi8(first, Avx2::load_aligned(&masks[0])),
                         _mm256_shuffle_epi8(second, Avx2::load_aligned(&masks[1])));
}

inline __m256i load_window(const uint8_t* source, int w) {
  const uint8_t* low = source + 16 * w;
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 48)), 1);
}

// Signed byte pairs (first byte's factor low) for _mm256_maddubs_epi16.
inline __m256i pair_factors(int blue, int green) {
  return _mm256_set1_epi16(static_cast<int16_t>((blue & 0xFF) | (green & 0xFF) << 8));
}
static_assert(high(yb) < 128 && high(yg) < 128 && high(cbg) < 128 && high(crb) < 128 && high(crg) < 128,
              "whole parts as signed byte factors");

// The sums of one group from its blue-green pairs and its red, shifted: the
// blue and green whole parts as one pair product (each at most 89 * 255 in
// size, no saturation), the red one as a multiply or a shift. One sum after
// the other, so that few values are live at once (eight registers at 32 bits).
inline Sums<Avx2> group_samples(__m256i pairs, __m256i r, const FactorRow* shared) {
  const FactorRow* f = hidden(shared);
  const __m256i b = _mm256_and_si256(pairs, _mm256_set1_epi16(0x00FF));
  __m256i y = settle(_mm256_maddubs_epi16(pairs, pair_factors(high(yb), high(yg))));
  y = settle(_mm256_add_epi16(y, fraction<Avx2>(b, yb)));
  y = settle(_mm256_add_epi16(y, whole<Avx2>(r, yr, f)));
  y = settle(_mm256_add_epi16(y, fraction<Avx2>(r, yr)));
  const __m256i g = _mm256_srli_epi16(pairs, 8);
  y = _mm256_srli_epi16(_mm256_add_epi16(y, fraction<Avx2>(g, yg)), 7);
  __m256i cb = settle(_mm256_maddubs_epi16(pairs, pair_factors(64, -high(cbg))));
  cb = settle(_mm256_sub_epi16(cb, fraction<Avx2>(g, cbg)));
  cb = settle(_mm256_sub_epi16(cb, whole<Avx2>(r, cbr, f)));
  cb = _mm256_srai_epi16(_mm256_sub_epi16(cb, fraction<Avx2>(r, cbr)), 7);
  __m256i cr = settle(_mm256_maddubs_epi16(pairs, pair_factors(-high(crb), -high(crg))));
  cr = settle(_mm256_sub_epi16(cr, fraction<Avx2>(b, crb)));
  cr = settle(_mm256_sub_epi16(cr, fraction<Avx2>(g, crg)));
  cr = _mm256_srai_epi16(_mm256_add_epi16(cr, _mm256_slli_epi16(r, whole_shift)), 7);
  return {y, cb, cr};
}
static_assert(color_multipliers[cbb].high == 64, "the blue of Cb as a pair factor");

// 32 pixels. Packing works per 128-bit half: group 0's lanes then group 1's
// in each half is pixels 0..15 then 16..31. The differences are packed as
// signed bytes and biased by flipping their top bit.
inline void convert32(const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out,
                      const Gathers& g, const FactorRow* f) {
  const __m256i w1 = load_window(source, 1);
  const __m256i w2 = load_window(source, 2);
  const Sums<Avx2> s1 = group_samples(gather(g.pairs[1], w1, w2), gather(g.red[1], w1, w2), f);
  const __m256i w0 = load_window(source, 0);
  const Sums<Avx2> s0 = group_samples(gather(g.pairs[0], w0, w1), gather(g.red[0], w0, w1), f);
  const __m256i top_bit = _mm256_set1_epi8(static_cast<char>(0x80));
  Avx2::store(y_out, _mm256_packus_epi16(s0.y, s1.y));
  Avx2::store(cb_out, _mm256_xor_si256(_mm256_packs_epi16(s0.cb, s1.cb), top_bit));
  Avx2::store(cr_out, _mm256_xor_si256(_mm256_packs_epi16(s0.cr, s1.cr), top_bit));
}

}  // namespace

void convert_bgr_row_avx2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                          uint8_t* cr_out) {
  const int32_t width = job->width;
  const FactorRow* factors = whole_factors();
  const Gathers& masks = *hidden(&gathers);
  int32_t j = 0;
  for (; j + 32 <= width; j += 32) convert32(source + 3 * j, y_out + j, cb_out + j, cr_out + j, masks, factors);
  if (j < width && width >= 32) {
    // The tail as one more step over the last 32 pixels: the pixels it
    // converts again come out as they did.
    const int32_t last = width - 32;
    convert32(source + 3 * last, y_out + last, cb_out + last, cr_out + last, masks, factors);
    return;
  }
  convert_bgr_sse2(source + 3 * j, width - j, y_out + j, cb_out + j, cr_out + j);
}

#include "platform/form_avx2_end.h"
