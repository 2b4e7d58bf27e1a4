#include "coding/quantize_fast.h"

#include "coding/quantize.h"

void derive_quant_reciprocals(const uint8_t* zigzag_table, int16_t* mul, int16_t* half) {
  for (int i = 0; i < 64; ++i) {
    const int k = zigzag_order[i];
    const uint32_t q = zigzag_table[i] == 0 ? 1u : zigzag_table[i];  // tables hold 1..255
    const uint32_t m = ((uint32_t{1} << 19) + q - 1) / q;
    // 16 * high + low = m with both parts in 0..32767 (q = 1: 16 * 32767 + 16).
    const uint32_t high = (m >> 4) > 32767u ? 32767u : (m >> 4);
    const uint32_t low = m - 16u * high;
    mul[2 * k] = static_cast<int16_t>(low);
    mul[2 * k + 1] = static_cast<int16_t>(high);
    half[k] = static_cast<int16_t>(q >> 1);
  }
}
