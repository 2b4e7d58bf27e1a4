// The precise flow graph of coding/dct_precise_flow.h over Avx2, block a in
// the low 128-bit half of every register, block b in the high half, and the
// quantiser of coding/quantize_precise_sse2.cpp on both halves.
#define KVJF_FORM_AVX2 1

#include "coding/fdct_precise_avx2.h"

#include <cstddef>
#include <immintrin.h>

#include "coding/zigzag.h"

// Everything below is compiled for the AVX2 form (callers check the CPU
// first).
#include "platform/form_avx2_begin.h"

#include "coding/dct_precise_flow.h"
#include "coding/zigzag_avx2.h"
#include "platform/simd_avx2.h"

namespace {

// As quantize_precise_sse2 on c[r], row r of both blocks: m = |c| + 4q, the
// quotient two high multiplies of it, the sign of c put back (abs and sign
// in one step each; a zero coefficient has a zero quotient).
inline void quantize_pair(__m256i (&c)[8], const PreciseQuantTable& table) {
  for (int row = 0; row < 8; ++row) {
    const int at = 8 * row;
    const __m256i m = _mm256_add_epi16(_mm256_abs_epi16(c[row]), Avx2::load_row16(table.half + at));
    const __m256i reciprocal = Avx2::load_row16(reinterpret_cast<const int16_t*>(table.reciprocal + at));
    const __m256i scale = Avx2::load_row16(reinterpret_cast<const int16_t*>(table.scale + at));
    const __m256i quotient = _mm256_mulhi_epu16(_mm256_mulhi_epu16(m, reciprocal), scale);
    c[row] = _mm256_sign_epi16(quotient, c[row]);
  }
}

// load_row(r): row r of both blocks, eight bytes of each, a's first.
// The quantised coefficients go out in zigzag order, as the block coder
// reads them.
template <class LoadRow>
inline void transform_and_quantize(LoadRow load_row, const PreciseQuantTable& table, int16_t* q, uint64_t* masks) {
  const __m256i centre = _mm256_set1_epi16(128);
  __m256i rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = _mm256_sub_epi16(_mm256_cvtepu8_epi16(load_row(r)), centre);
  __m256i c[8];
  dct_precise_flow::transform_block<Avx2>(rows, c);
  quantize_pair(c, table);
  zigzag_avx2::store_with_masks([&](int g) { return zigzag_avx2::zigzag_group(c, g); }, q, masks);
}

}  // namespace

void fdct_quantize_8x8_precise_pair_zigzag_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch,
                                                const PreciseQuantTable& table, int16_t* q, uint64_t* masks) {
  transform_and_quantize(
      [&](int r) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(r) * pitch;
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + at)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + at)));
      },
      table, q, masks);
}

void fdct_quantize_8x8_precise_adjacent_pair_zigzag_avx2(const uint8_t* a, int32_t pitch,
                                                         const PreciseQuantTable& table, int16_t* q, uint64_t* masks) {
  transform_and_quantize(
      [&](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + static_cast<ptrdiff_t>(r) * pitch)); },
      table, q, masks);
}

void quantize_precise_pair_avx2(const int16_t* a, const int16_t* b, const PreciseQuantTable& table, int16_t* q,
                                uint64_t* masks) {
  __m256i c[8];
  for (int r = 0; r < 8; ++r) {
    c[r] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * r))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * r)), 1);
  }
  quantize_pair(c, table);
  zigzag_avx2::store_with_masks([&](int r) { return c[r]; }, q, masks);
}

#include "platform/form_avx2_end.h"
