#include "coding/quantize_precise_sse2.h"

#include "coding/quantize.h"
#include "coding/zigzag.h"
#include "platform/simd_sse2.h"

void derive_precise_quant_table(const uint8_t* zigzag_table, PreciseQuantTable* table) {
  for (int k = 0; k < 64; ++k) {
    const Reciprocal r = reciprocal_of(8u * zigzag_table[zigzag_position.of[k]]);
    table->half[k] = static_cast<int16_t>(r.half);
    table->low[k] = static_cast<uint16_t>(r.reciprocal & 0xFFFFu);
    table->high_one[2 * k] = static_cast<int16_t>(r.reciprocal >> 16);
    table->high_one[2 * k + 1] = 1;
  }
}

uint64_t quantize_precise_sse2(const int16_t* coefficients, const PreciseQuantTable& table, int16_t* q) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t mask = 0;
  for (int row = 0; row < 8; row += 2) {
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
      const int at = 8 * (row + h);
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + at));
      const __m128i sign = _mm_srai_epi16(c, 15);
      const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
      const __m128i m = _mm_add_epi16(magnitude, _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.half + at)));
      const __m128i high = _mm_mulhi_epu16(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.low + at)));
      const __m128i f_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.high_one + 2 * at));
      const __m128i f_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.high_one + 2 * at + 8));
      const __m128i lo = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(m, high), f_lo), 16);
      const __m128i hi = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(m, high), f_hi), 16);
      const __m128i quotient = _mm_packs_epi32(lo, hi);
      out[h] = _mm_sub_epi16(_mm_xor_si128(quotient, sign), sign);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + at), out[h]);
    }
    // Two rows' zero flags, a byte per coefficient, then their bits.
    const __m128i zeros = _mm_cmpeq_epi8(_mm_packs_epi16(out[0], out[1]), zero);
    const auto nonzero = static_cast<uint64_t>(~_mm_movemask_epi8(zeros) & 0xFFFF);
    mask |= nonzero << (8 * row);
  }
  return mask;
}
