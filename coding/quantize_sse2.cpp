/*
 * Quantises a block as eight independent rows of eight 16-bit coefficients.
 */
#include "coding/quantize_sse2.h"

#include "coding/dct_flow.h"
#include "platform/simd_sse2.h"

void quantize_8x8_sse2(const int16_t* coefficients, const int16_t* table, int16_t* out) {
  for (int r = 0; r < 8; ++r) {
    // Unaligned load and store: only the table needs a 16-byte boundary.
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), dct_flow::quantize_row<Sse2>(c, table, r));
  }
}
