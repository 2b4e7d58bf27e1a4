// The SSE2 block path widened to 256 bits: the flow graph of
// coding/dct_flow.h over Avx2, block a in the low 128-bit half of every
// register, block b in the high half.
#define KVJF_FORM_AVX2 1

#include "coding/fdct_avx2.h"

#include <cstddef>
#include <immintrin.h>

#include "coding/zigzag.h"

// Everything below is compiled for the AVX2 form (callers check the CPU
// first). The headers of templates and register operations come inside the
// region, so that their code here is AVX2 code.
#include "platform/form_avx2_begin.h"

#include "coding/dct_flow.h"
#include "coding/zigzag_avx2.h"
#include "platform/simd_avx2.h"

namespace {

// The pass-2 rows of both blocks quantised into q.
inline auto quantised_into(__m256i (&q)[8], const int16_t* table) {
  return [&q, table](int i, int j, __m256i row_i, __m256i row_j) {
    q[i] = dct_flow::quantize_row<Avx2>(row_i, table, i);
    q[j] = dct_flow::quantize_row<Avx2>(row_j, table, j);
  };
}

// Level shift, transform and quantisation of both blocks: row r of a in the
// low half of q[r], of b in the high half.
[[gnu::always_inline]] inline void transform_quantize(const uint8_t* a, const uint8_t* b, int32_t pitch,
                                                      const int16_t* table, __m256i (&q)[8]) {
  const dct_flow::Columns<Avx2> blocks = dct_flow::load_columns<Avx2>([&](int r) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(r) * pitch;
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + at))),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + at)), 1);
  });
  dct_flow::forward_dct(blocks, quantised_into(q, table));
}

// The same for b = a + 8: each row of both blocks is one 16-byte load,
// widened at once (a's eight samples to the low half, b's to the high).
[[gnu::always_inline]] inline void transform_quantize_adjacent(const uint8_t* a, int32_t pitch, const int16_t* table,
                                                               __m256i (&q)[8]) {
  dct_flow::forward_dct_of_wide_rows<Avx2>(
      [&](int r) {
        return _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + static_cast<ptrdiff_t>(r) * pitch)));
      },
      quantised_into(q, table));
}

}  // namespace

void fdct_quantize_8x8_pair_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* table,
                                 int16_t* out, uint64_t* masks) {
  __m256i q[8];
  transform_quantize(a, b, pitch, table, q);
  zigzag_avx2::store_with_masks([&](int r) { return q[r]; }, out, masks);
}

void fdct_quantize_8x8_pair_zigzag_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* table,
                                        int16_t* out, uint64_t* masks) {
  __m256i q[8];
  transform_quantize(a, b, pitch, table, q);
  zigzag_avx2::store_with_masks([&](int g) { return zigzag_avx2::zigzag_group(q, g); }, out, masks);
}

void fdct_quantize_8x8_adjacent_pair_zigzag_avx2(const uint8_t* a, int32_t pitch, const int16_t* table, int16_t* out,
                                                 uint64_t* masks) {
  __m256i q[8];
  transform_quantize_adjacent(a, pitch, table, q);
  zigzag_avx2::store_with_masks([&](int g) { return zigzag_avx2::zigzag_group(q, g); }, out, masks);
}

#include "platform/form_avx2_end.h"
