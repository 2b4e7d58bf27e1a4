// The SSE2 block path. A block is eight registers of eight 16-bit lanes.
// Pass 1 runs on the transposed block (register k holding sample k of every
// row), so that each butterfly is one instruction for all eight rows; a second
// transpose brings the rows back, and pass 2 then works down the columns with
// register v ending up as coefficient row v.
#include "coding/fdct_sse2.h"

#include "coding/fdct.h"
#include "coding/quantize_fast.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)

namespace {

// The flow graph's products, each output a sum of two or four products:
//   out2 = e2 * 4433 + e3 * (4433 + 6270)
//   out6 = e2 * (4433 - 15137) + e3 * 4433
// and the odd part written out per output (z1..z5 expanded):
//   out1 = d0 * 11363 + d1 * 9633 + d2 * 6437 + d3 * 2260
//   out3 = d0 * 9633 - d1 * 2259 - d2 * 11362 - d3 * 6436
//   out5 = d0 * 6437 - d1 * 11362 + d2 * 2261 + d3 * 9633
//   out7 = d0 * 2260 - d1 * 6436 + d2 * 9633 - d3 * 11363
// The sums are the same integers as the reference's, so are their descaled values.
inline __m128i pair(int16_t first, int16_t second) {
  return _mm_set_epi16(second, first, second, first, second, first, second, first);
}

struct Block {
  __m128i r[8];
};

inline void transpose(Block& b) {
  const __m128i t0 = _mm_unpacklo_epi16(b.r[0], b.r[1]), t1 = _mm_unpackhi_epi16(b.r[0], b.r[1]);
  const __m128i t2 = _mm_unpacklo_epi16(b.r[2], b.r[3]), t3 = _mm_unpackhi_epi16(b.r[2], b.r[3]);
  const __m128i t4 = _mm_unpacklo_epi16(b.r[4], b.r[5]), t5 = _mm_unpackhi_epi16(b.r[4], b.r[5]);
  const __m128i t6 = _mm_unpacklo_epi16(b.r[6], b.r[7]), t7 = _mm_unpackhi_epi16(b.r[6], b.r[7]);
  const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
  const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
  const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
  const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
  b.r[0] = _mm_unpacklo_epi64(u0, u4);
  b.r[1] = _mm_unpackhi_epi64(u0, u4);
  b.r[2] = _mm_unpacklo_epi64(u1, u5);
  b.r[3] = _mm_unpackhi_epi64(u1, u5);
  b.r[4] = _mm_unpacklo_epi64(u2, u6);
  b.r[5] = _mm_unpackhi_epi64(u2, u6);
  b.r[6] = _mm_unpacklo_epi64(u3, u7);
  b.r[7] = _mm_unpackhi_epi64(u3, u7);
}

// (lo, hi) 32-bit sums of one output, rounded and shifted, packed to 16 bits.
template <int Shift>
inline __m128i descale(__m128i lo, __m128i hi) {
  const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
  lo = _mm_srai_epi32(_mm_add_epi32(lo, round), Shift);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, round), Shift);
  return _mm_packs_epi32(lo, hi);
}

// One pass of the 8-point transform across the eight registers: x[k] holds
// input k of eight transforms, out[k] receives output k.
template <int PlainShift, int ProductShift>
inline void transform_pass(Block& b) {
  const __m128i* x = b.r;
  const __m128i s0 = _mm_add_epi16(x[0], x[7]), d0 = _mm_sub_epi16(x[0], x[7]);
  const __m128i s1 = _mm_add_epi16(x[1], x[6]), d1 = _mm_sub_epi16(x[1], x[6]);
  const __m128i s2 = _mm_add_epi16(x[2], x[5]), d2 = _mm_sub_epi16(x[2], x[5]);
  const __m128i s3 = _mm_add_epi16(x[3], x[4]), d3 = _mm_sub_epi16(x[3], x[4]);

  const __m128i e0 = _mm_add_epi16(s0, s3), e3 = _mm_sub_epi16(s0, s3);
  const __m128i e1 = _mm_add_epi16(s1, s2), e2 = _mm_sub_epi16(s1, s2);
  __m128i out0 = _mm_add_epi16(e0, e1);
  __m128i out4 = _mm_sub_epi16(e0, e1);
  if (PlainShift > 0) {
    const __m128i round = _mm_set1_epi16(static_cast<int16_t>(1 << (PlainShift - 1)));
    out0 = _mm_srai_epi16(_mm_add_epi16(out0, round), PlainShift);
    out4 = _mm_srai_epi16(_mm_add_epi16(out4, round), PlainShift);
  }

  const __m128i e23_lo = _mm_unpacklo_epi16(e2, e3), e23_hi = _mm_unpackhi_epi16(e2, e3);
  const __m128i c2 = pair(4433, 4433 + 6270), c6 = pair(4433 - 15137, 4433);
  const __m128i out2 = descale<ProductShift>(_mm_madd_epi16(e23_lo, c2), _mm_madd_epi16(e23_hi, c2));
  const __m128i out6 = descale<ProductShift>(_mm_madd_epi16(e23_lo, c6), _mm_madd_epi16(e23_hi, c6));

  const __m128i d01_lo = _mm_unpacklo_epi16(d0, d1), d01_hi = _mm_unpackhi_epi16(d0, d1);
  const __m128i d23_lo = _mm_unpacklo_epi16(d2, d3), d23_hi = _mm_unpackhi_epi16(d2, d3);
  const auto odd = [&](__m128i c01, __m128i c23) {
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(d01_lo, c01), _mm_madd_epi16(d23_lo, c23));
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(d01_hi, c01), _mm_madd_epi16(d23_hi, c23));
    return descale<ProductShift>(lo, hi);
  };
  const __m128i out1 = odd(pair(11363, 9633), pair(6437, 2260));
  const __m128i out3 = odd(pair(9633, -2259), pair(-11362, -6436));
  const __m128i out5 = odd(pair(6437, -11362), pair(2261, 9633));
  const __m128i out7 = odd(pair(2260, -6436), pair(9633, -11363));

  b.r[0] = out0;
  b.r[1] = out1;
  b.r[2] = out2;
  b.r[3] = out3;
  b.r[4] = out4;
  b.r[5] = out5;
  b.r[6] = out6;
  b.r[7] = out7;
}

inline void load_and_transform(const uint8_t* source, int32_t pitch, Block& b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(128);
  for (int r = 0; r < 8; ++r) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + static_cast<ptrdiff_t>(r) * pitch));
    b.r[r] = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), offset);
  }
  transpose(b);
  transform_pass<0, 13>(b);  // rows
  transpose(b);
  transform_pass<3, 16>(b);  // columns
}

// sign(c) * ((|c| + half) * M >> 19), eight coefficients of one row.
inline __m128i quantize_row(__m128i c, const int16_t* mul, const int16_t* half) {
  const __m128i sign = _mm_srai_epi16(c, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
  const __m128i n = _mm_add_epi16(magnitude, _mm_loadu_si128(reinterpret_cast<const __m128i*>(half)));
  const __m128i n16 = _mm_slli_epi16(n, 4);
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(n, n16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(mul)));
  const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(n, n16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(mul + 8)));
  const __m128i q = _mm_packs_epi32(_mm_srli_epi32(lo, 19), _mm_srli_epi32(hi, 19));
  return _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
}

// Bit k set for each non-zero lane, rows 2i and 2i + 1 giving bits 16i..16i+15.
inline uint32_t nonzero_pair(__m128i a, __m128i b) {
  const __m128i packed = _mm_packs_epi16(a, b);  // saturation keeps non-zero non-zero
  const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(packed, _mm_setzero_si128()));
  return ~static_cast<uint32_t>(zero) & 0xFFFFu;
}

}  // namespace

void fdct_8x8_fast(const uint8_t* source, int32_t pitch, int16_t* coefficients) {
  Block b;
  load_and_transform(source, pitch, b);
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + 8 * r), b.r[r]);
}

void quantize_8x8_fast(const int16_t* coefficients, const int16_t* mul, const int16_t* half, int16_t* out) {
  for (int r = 0; r < 8; ++r) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), quantize_row(c, mul + 16 * r, half + 8 * r));
  }
}

uint64_t fdct_quantize_8x8(const uint8_t* source, int32_t pitch, const int16_t* mul, const int16_t* half,
                           int16_t* out) {
  Block b;
  load_and_transform(source, pitch, b);
  uint64_t mask = 0;
  for (int r = 0; r < 8; r += 2) {
    const __m128i q0 = quantize_row(b.r[r], mul + 16 * r, half + 8 * r);
    const __m128i q1 = quantize_row(b.r[r + 1], mul + 16 * (r + 1), half + 8 * (r + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), q0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * (r + 1)), q1);
    mask |= static_cast<uint64_t>(nonzero_pair(q0, q1)) << (8 * r);
  }
  return mask;
}

#else  // portable form

void fdct_8x8_fast(const uint8_t* source, int32_t pitch, int16_t* coefficients) {
  int32_t block[64];
  load_block(source, block, pitch);
  fdct_8x8(block);
  for (int k = 0; k < 64; ++k) coefficients[k] = static_cast<int16_t>(block[k]);
}

void quantize_8x8_fast(const int16_t* coefficients, const int16_t* mul, const int16_t* half, int16_t* out) {
  for (int k = 0; k < 64; ++k) out[k] = static_cast<int16_t>(quantize_reciprocal(coefficients[k], mul, half, k));
}

uint64_t fdct_quantize_8x8(const uint8_t* source, int32_t pitch, const int16_t* mul, const int16_t* half,
                           int16_t* out) {
  int16_t coefficients[64];
  fdct_8x8_fast(source, pitch, coefficients);
  quantize_8x8_fast(coefficients, mul, half, out);
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(out[k] != 0) << k;
  return mask;
}

#endif
