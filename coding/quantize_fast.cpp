/*
 * Turns a zigzag-order quantiser table into row-major fixed-point reciprocals and rounding halves,
 * then quantises a block with them one row at a time.
 */
#include "coding/quantize_fast.h"

#include "coding/dct_flow.h"
#include "coding/zigzag.h"
#include "platform/simd_sse2.h"

void derive_quant_reciprocals(const uint8_t* zigzag_table, int16_t* mul, int16_t* half) {
  for (int i = 0; i < 64; ++i) {
    const int k = zigzag_order[i];
    const uint32_t q = zigzag_table[i] == 0 ? 1u : zigzag_table[i];  // tables hold 1..255
    const uint32_t m = ((uint32_t{1} << 19) + q - 1) / q;
    // 16 * high + low = m with both parts in 0..32767 (q = 1: 16 * 32767 + 16).
    const uint32_t high = (m >> 4) > 32767u ? 32767u : (m >> 4);
    // For q = 3, m = 174763 splits into high 10922 and low 11.
    const uint32_t low = m - 16u * high;
    mul[2 * k] = static_cast<int16_t>(low);
    mul[2 * k + 1] = static_cast<int16_t>(high);
    half[k] = static_cast<int16_t>(q >> 1);
  }
}

void quantize_8x8_fast(const int16_t* coefficients, const int16_t* mul, const int16_t* half, int16_t* out) {
  for (int r = 0; r < 8; ++r) {
    // Each row is loaded before its result is stored, so out may be the coefficients array itself.
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), dct_flow::quantize_row<Sse2>(c, mul, half, r));
  }
}
