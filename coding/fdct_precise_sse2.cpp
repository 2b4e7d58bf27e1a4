// The precise DCT of coding/fdct.cpp in SSE2: the flow graph of
// coding/dct_precise_flow.h over Sse2, one block.
#include "coding/fdct_precise_sse2.h"

#include <cstddef>

#include "coding/dct_precise_flow.h"
#include "platform/simd_sse2.h"

void fdct_8x8_precise_sse2(const uint8_t* source, int32_t pitch, int16_t* coefficients) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i centre = _mm_set1_epi16(128);
  __m128i rows[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + static_cast<ptrdiff_t>(r) * pitch));
    rows[r] = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), centre);
  }
  __m128i result[8];
  dct_precise_flow::transform_block<Sse2>(rows, result);
  for (int v = 0; v < 8; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + 8 * v), result[v]);
}
