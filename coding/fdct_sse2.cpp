// The SSE2 block path: one block in eight registers of eight 16-bit lanes.
#include "coding/fdct_sse2.h"

#include <cstddef>

#include "coding/dct_flow.h"
#include "platform/simd_sse2.h"

namespace {

inline dct_flow::Columns<Sse2> load(const uint8_t* source, int32_t pitch) {
  return dct_flow::load_columns<Sse2>([&](int r) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + static_cast<ptrdiff_t>(r) * pitch));
  });
}

// Bit k set for each zero lane, rows 2i and 2i + 1 giving bits 16i..16i+15.
inline uint32_t zero_pair(__m128i a, __m128i b) {
  const __m128i packed = _mm_packs_epi16(a, b);  // saturation keeps non-zero non-zero
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, _mm_setzero_si128())));
}

// Both entry points inline it: the strip walk calls one per block.
[[gnu::always_inline]] inline uint64_t transform_quantize(const uint8_t* source, int32_t pitch, const int16_t* table,
                                                          int16_t* out) {
  dct_flow::Rows<Sse2> b;
  // The rows kept and quantised in order afterwards: fewer instructions in
  // both builds than quantising each pair as it comes.
  dct_flow::forward_dct(load(source, pitch), [&](int i, int j, __m128i row_i, __m128i row_j) {
    b.r[i] = row_i;
    b.r[j] = row_j;
  });
  uint32_t zero[4];
  for (int r = 0; r < 8; r += 2) {
    const __m128i q0 = dct_flow::quantize_row<Sse2>(b.r[r], table, r);
    const __m128i q1 = dct_flow::quantize_row<Sse2>(b.r[r + 1], table, r + 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), q0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * (r + 1)), q1);
    zero[r / 2] = zero_pair(q0, q1);
  }
  // Joined in 32-bit halves (no 64-bit shifts through register pairs on
  // i686), then turned into the non-zero flags.
  return static_cast<uint64_t>(~(zero[2] | zero[3] << 16)) << 32 | ~(zero[0] | zero[1] << 16);
}

}  // namespace

void fdct_8x8_sse2(const uint8_t* source, int32_t pitch, int16_t* coefficients) {
  dct_flow::forward_dct(load(source, pitch), [&](int i, int j, __m128i row_i, __m128i row_j) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + 8 * i), row_i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + 8 * j), row_j);
  });
}

uint64_t fdct_quantize_8x8_sse2(const uint8_t* source, int32_t pitch, const int16_t* table, int16_t* out) {
  return transform_quantize(source, pitch, table, out);
}

