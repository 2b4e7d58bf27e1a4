// The precise flow graph of coding/dct_precise_flow.h over Avx2, block a in
// the low 128-bit half of every register, block b in the high half, and the
// quantiser of coding/quantize_precise_sse2.cpp on both halves.
#define KVJF_FORM_AVX2 1

#include "coding/fdct_precise_avx2.h"

#include <cstddef>
#include <immintrin.h>

// Everything below is compiled for the AVX2 form (callers check the CPU
// first).
#include "platform/form_avx2_begin.h"

#include "coding/dct_precise_flow.h"
#include "platform/simd_avx2.h"

namespace {

// As quantize_precise_sse2 on c[r], row r of both blocks: m = |c| + 4q, the
// quotient two high multiplies of it, the sign of c put back (abs and sign
// in one step each; a zero coefficient has a zero quotient).
inline void quantize_pair(const __m256i (&c)[8], const PreciseQuantTable& table, int16_t* q, uint64_t* masks) {
  const __m256i zero = _mm256_setzero_si256();
  uint64_t mask_a = 0, mask_b = 0;
  for (int row = 0; row < 8; row += 2) {
    __m256i out[2];
    for (int h = 0; h < 2; ++h) {
      const int at = 8 * (row + h);
      const __m256i m = _mm256_add_epi16(_mm256_abs_epi16(c[row + h]), Avx2::load_row16(table.half + at));
      const __m256i reciprocal = Avx2::load_row16(reinterpret_cast<const int16_t*>(table.reciprocal + at));
      const __m256i scale = Avx2::load_row16(reinterpret_cast<const int16_t*>(table.scale + at));
      const __m256i quotient = _mm256_mulhi_epu16(_mm256_mulhi_epu16(m, reciprocal), scale);
      out[h] = _mm256_sign_epi16(quotient, c[row + h]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + at), _mm256_castsi256_si128(out[h]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 64 + at), _mm256_extracti128_si256(out[h], 1));
    }
    // Two rows' zero flags of each block, a byte per coefficient: a's in the
    // low 16 bits, b's in the high 16.
    const __m256i zeros = _mm256_cmpeq_epi8(_mm256_packs_epi16(out[0], out[1]), zero);
    const uint32_t nonzero = ~static_cast<uint32_t>(_mm256_movemask_epi8(zeros));
    mask_a |= static_cast<uint64_t>(nonzero & 0xFFFFu) << (8 * row);
    mask_b |= static_cast<uint64_t>(nonzero >> 16) << (8 * row);
  }
  masks[0] = mask_a;
  masks[1] = mask_b;
}

// load_row(r): row r of both blocks, eight bytes of each, a's first.
template <class LoadRow>
inline void transform_and_quantize(LoadRow load_row, const PreciseQuantTable& table, int16_t* q, uint64_t* masks) {
  const __m256i centre = _mm256_set1_epi16(128);
  __m256i rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = _mm256_sub_epi16(_mm256_cvtepu8_epi16(load_row(r)), centre);
  __m256i c[8];
  dct_precise_flow::transform_block<Avx2>(rows, c);
  quantize_pair(c, table, q, masks);
}

}  // namespace

void fdct_quantize_8x8_precise_pair_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch,
                                         const PreciseQuantTable& table, int16_t* q, uint64_t* masks) {
  transform_and_quantize(
      [&](int r) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(r) * pitch;
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + at)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + at)));
      },
      table, q, masks);
}

void fdct_quantize_8x8_precise_adjacent_pair_avx2(const uint8_t* a, int32_t pitch, const PreciseQuantTable& table,
                                                  int16_t* q, uint64_t* masks) {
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
  quantize_pair(c, table, q, masks);
}

#include "platform/form_avx2_end.h"
