#include "coding/quantize_precise_sse2.h"

#include <bit>

#include "coding/zigzag.h"
#include "platform/simd_sse2.h"

namespace {

// m = |c| + 4q stays below this for |c| below 2^14 and q up to 255.
constexpr uint64_t dividend_bound = (uint64_t{1} << 14) + 4 * 255;

// The least t for which dividend_bound * d <= 2^t.
constexpr int exponent_of(uint32_t d) { return static_cast<int>(std::bit_width(dividend_bound * d - 1)); }

struct Multipliers {
  uint16_t reciprocal, scale;
};

constexpr Multipliers multipliers_of(uint32_t d) {
  const int t = exponent_of(d);
  const uint64_t reciprocal = ((uint64_t{1} << t) + d - 1) / d;
  return {static_cast<uint16_t>(reciprocal), static_cast<uint16_t>(uint64_t{1} << (32 - t))};
}

// Every divisor's multipliers fit their 16-bit lanes, and the shift is a
// high multiply by a power of two below 2^16.
constexpr bool multipliers_fit() {
  for (uint32_t q = 1; q <= 255; ++q) {
    const uint32_t d = 8 * q;
    const int t = exponent_of(d);
    if (t < 17 || t > 32 || ((uint64_t{1} << t) + d - 1) / d > 0xFFFF) return false;
  }
  return true;
}
static_assert(multipliers_fit());

}  // namespace

void derive_precise_quant_table(const uint8_t* zigzag_table, PreciseQuantTable* table) {
  for (int k = 0; k < 64; ++k) {
    const uint32_t stored = zigzag_table[zigzag_position.of[k]];
    const uint32_t q = stored == 0 ? 1u : stored;  // tables hold 1..255
    const Multipliers m = multipliers_of(8 * q);
    table->half[k] = static_cast<int16_t>(4 * q);
    table->reciprocal[k] = m.reciprocal;
    table->scale[k] = m.scale;
  }
}

uint64_t quantize_precise_sse2(const int16_t* coefficients, const PreciseQuantTable& table, int16_t* q) {
  const __m128i zero = _mm_setzero_si128();
  const auto row_of = [](const auto* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  uint64_t mask = 0;
  for (int row = 0; row < 8; row += 2) {
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
      const int at = 8 * (row + h);
      const __m128i c = row_of(coefficients + at);
      const __m128i sign = _mm_srai_epi16(c, 15);
      const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
      const __m128i m = _mm_add_epi16(magnitude, row_of(table.half + at));
      const __m128i quotient =
          _mm_mulhi_epu16(_mm_mulhi_epu16(m, row_of(table.reciprocal + at)), row_of(table.scale + at));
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
