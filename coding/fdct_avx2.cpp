// The SSE2 block path (coding/fdct_sse2.cpp) widened to 256 bits: block a in
// the low 128-bit half of every register, block b in the high half. AVX2's
// unpack, pack, madd and shift instructions work on each half as the SSE2
// ones work on a register, so the transposes and the transform are the same
// steps on two blocks.
#include "coding/fdct_avx2.h"

#include "coding/fdct_sse2.h"
#include "coding/quantize.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KVJF_HAVE_AVX2_PATH 1
#endif

#if defined(KVJF_HAVE_AVX2_PATH)

#include <cstddef>
#include <immintrin.h>

bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Everything below is compiled for AVX2 (callers check the CPU first). GCC
// takes a target region; clang ignores it and needs the attribute applied to
// each function instead.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

inline __m256i pair(int16_t first, int16_t second) {
  return _mm256_set_epi16(second, first, second, first, second, first, second, first, second, first, second, first,
                          second, first, second, first);
}

struct Blocks {
  __m256i r[8];
};

inline void transpose(Blocks& b) {
  const __m256i t0 = _mm256_unpacklo_epi16(b.r[0], b.r[1]), t1 = _mm256_unpackhi_epi16(b.r[0], b.r[1]);
  const __m256i t2 = _mm256_unpacklo_epi16(b.r[2], b.r[3]), t3 = _mm256_unpackhi_epi16(b.r[2], b.r[3]);
  const __m256i t4 = _mm256_unpacklo_epi16(b.r[4], b.r[5]), t5 = _mm256_unpackhi_epi16(b.r[4], b.r[5]);
  const __m256i t6 = _mm256_unpacklo_epi16(b.r[6], b.r[7]), t7 = _mm256_unpackhi_epi16(b.r[6], b.r[7]);
  const __m256i u0 = _mm256_unpacklo_epi32(t0, t2), u1 = _mm256_unpackhi_epi32(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi32(t1, t3), u3 = _mm256_unpackhi_epi32(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi32(t4, t6), u5 = _mm256_unpackhi_epi32(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi32(t5, t7), u7 = _mm256_unpackhi_epi32(t5, t7);
  b.r[0] = _mm256_unpacklo_epi64(u0, u4);
  b.r[1] = _mm256_unpackhi_epi64(u0, u4);
  b.r[2] = _mm256_unpacklo_epi64(u1, u5);
  b.r[3] = _mm256_unpackhi_epi64(u1, u5);
  b.r[4] = _mm256_unpacklo_epi64(u2, u6);
  b.r[5] = _mm256_unpackhi_epi64(u2, u6);
  b.r[6] = _mm256_unpacklo_epi64(u3, u7);
  b.r[7] = _mm256_unpackhi_epi64(u3, u7);
}

template <int Shift>
inline __m256i descale(__m256i lo, __m256i hi) {
  const __m256i round = _mm256_set1_epi32(1 << (Shift - 1));
  lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), Shift);
  hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), Shift);
  return _mm256_packs_epi32(lo, hi);
}

// The products of the flow graph as in coding/fdct_sse2.cpp.
template <int PlainShift, int ProductShift>
inline void transform_pass(Blocks& b) {
  const __m256i* x = b.r;
  const __m256i s0 = _mm256_add_epi16(x[0], x[7]), d0 = _mm256_sub_epi16(x[0], x[7]);
  const __m256i s1 = _mm256_add_epi16(x[1], x[6]), d1 = _mm256_sub_epi16(x[1], x[6]);
  const __m256i s2 = _mm256_add_epi16(x[2], x[5]), d2 = _mm256_sub_epi16(x[2], x[5]);
  const __m256i s3 = _mm256_add_epi16(x[3], x[4]), d3 = _mm256_sub_epi16(x[3], x[4]);

  const __m256i e0 = _mm256_add_epi16(s0, s3), e3 = _mm256_sub_epi16(s0, s3);
  const __m256i e1 = _mm256_add_epi16(s1, s2), e2 = _mm256_sub_epi16(s1, s2);
  __m256i out0 = _mm256_add_epi16(e0, e1);
  __m256i out4 = _mm256_sub_epi16(e0, e1);
  if (PlainShift > 0) {
    const __m256i round = _mm256_set1_epi16(static_cast<int16_t>(1 << (PlainShift - 1)));
    out0 = _mm256_srai_epi16(_mm256_add_epi16(out0, round), PlainShift);
    out4 = _mm256_srai_epi16(_mm256_add_epi16(out4, round), PlainShift);
  }

  const __m256i e23_lo = _mm256_unpacklo_epi16(e2, e3), e23_hi = _mm256_unpackhi_epi16(e2, e3);
  const __m256i c2 = pair(4433, 4433 + 6270), c6 = pair(4433 - 15137, 4433);
  const __m256i out2 = descale<ProductShift>(_mm256_madd_epi16(e23_lo, c2), _mm256_madd_epi16(e23_hi, c2));
  const __m256i out6 = descale<ProductShift>(_mm256_madd_epi16(e23_lo, c6), _mm256_madd_epi16(e23_hi, c6));

  const __m256i d01_lo = _mm256_unpacklo_epi16(d0, d1), d01_hi = _mm256_unpackhi_epi16(d0, d1);
  const __m256i d23_lo = _mm256_unpacklo_epi16(d2, d3), d23_hi = _mm256_unpackhi_epi16(d2, d3);
  const auto odd = [&](__m256i c01, __m256i c23) {
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(d01_lo, c01), _mm256_madd_epi16(d23_lo, c23));
    const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(d01_hi, c01), _mm256_madd_epi16(d23_hi, c23));
    return descale<ProductShift>(lo, hi);
  };
  const __m256i out1 = odd(pair(11363, 9633), pair(6437, 2260));
  const __m256i out3 = odd(pair(9633, -2259), pair(-11362, -6436));
  const __m256i out5 = odd(pair(6437, -11362), pair(2261, 9633));
  const __m256i out7 = odd(pair(2260, -6436), pair(9633, -11363));

  b.r[0] = out0;
  b.r[1] = out1;
  b.r[2] = out2;
  b.r[3] = out3;
  b.r[4] = out4;
  b.r[5] = out5;
  b.r[6] = out6;
  b.r[7] = out7;
}

inline __m256i broadcast_row(const int16_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

inline __m256i quantize_row(__m256i c, const int16_t* mul, const int16_t* half) {
  const __m256i sign = _mm256_srai_epi16(c, 15);
  const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(c, sign), sign);
  const __m256i n = _mm256_add_epi16(magnitude, broadcast_row(half));
  const __m256i n16 = _mm256_slli_epi16(n, 4);
  const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(n, n16), broadcast_row(mul));
  const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(n, n16), broadcast_row(mul + 8));
  const __m256i q = _mm256_packs_epi32(_mm256_srli_epi32(lo, 19), _mm256_srli_epi32(hi, 19));
  return _mm256_sub_epi16(_mm256_xor_si256(q, sign), sign);
}

// The zigzag sequence of T.81 Figure A.6 as byte shuffles: group g holds
// positions 8g..8g+7; for each row r that one of them comes from, a shuffle
// of row r's eight coefficients (16 bytes) that puts them in their lanes of
// the group and zeros elsewhere. 35 (group, row) pairs in all.
constexpr auto make_zigzag_shuffles() {
  constexpr int8_t natural[64] = {
      0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
      41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
      30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
  };
  struct Shuffles {
    int count;
    uint8_t group[64];
    uint8_t row[64];
    uint8_t bytes[64][16];
  } s{};
  for (int g = 0; g < 8; ++g) {
    for (int r = 0; r < 8; ++r) {
      bool used = false;
      uint8_t bytes[16];
      for (int j = 0; j < 8; ++j) {
        const int k = natural[8 * g + j];
        const bool here = k / 8 == r;
        used = used || here;
        bytes[2 * j] = static_cast<uint8_t>(here ? 2 * (k % 8) : 0x80);
        bytes[2 * j + 1] = static_cast<uint8_t>(here ? 2 * (k % 8) + 1 : 0x80);
      }
      if (!used) continue;
      s.group[s.count] = static_cast<uint8_t>(g);
      s.row[s.count] = static_cast<uint8_t>(r);
      for (int i = 0; i < 16; ++i) s.bytes[s.count][i] = bytes[i];
      ++s.count;
    }
  }
  return s;
}
constexpr auto zigzag_shuffles = make_zigzag_shuffles();

// Level shift, transform and quantisation of both blocks: row r of a in the
// low half of q[r], of b in the high half.
inline void transform_quantize(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* mul,
                               const int16_t* half, __m256i (&q)[8]) {
  Blocks blocks;
  const __m256i offset = _mm256_set1_epi16(128);
  for (int r = 0; r < 8; ++r) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(r) * pitch;
    const __m128i rows = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + at)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + at)));
    blocks.r[r] = _mm256_sub_epi16(_mm256_cvtepu8_epi16(rows), offset);
  }
  transpose(blocks);
  transform_pass<0, 13>(blocks);
  transpose(blocks);
  transform_pass<3, 16>(blocks);
  for (int r = 0; r < 8; ++r) q[r] = quantize_row(blocks.r[r], mul + 16 * r, half + 8 * r);
}

// Stores eight rows of both blocks (a's to out, b's to out + 64) and returns
// their non-zero flags, bit 8i + j for lane j of row i.
inline void store_with_masks(const __m256i (&rows)[8], int16_t* out, uint64_t* masks) {
  uint64_t mask_a = 0, mask_b = 0;
  for (int r = 0; r < 8; r += 2) {
    const __m256i q0 = rows[r];
    const __m256i q1 = rows[r + 1];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), _mm256_castsi256_si128(q0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * (r + 1)), _mm256_castsi256_si128(q1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * r), _mm256_extracti128_si256(q0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * (r + 1)), _mm256_extracti128_si256(q1, 1));
    // Each half packs its two rows into 16 bytes; saturation keeps non-zero non-zero.
    const __m256i packed = _mm256_packs_epi16(q0, q1);
    const auto zero = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(packed, _mm256_setzero_si256())));
    mask_a |= static_cast<uint64_t>(~zero & 0xFFFFu) << (8 * r);
    mask_b |= static_cast<uint64_t>((~zero >> 16) & 0xFFFFu) << (8 * r);
  }
  masks[0] = mask_a;
  masks[1] = mask_b;
}

}  // namespace

void fdct_quantize_8x8_pair_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* mul,
                                 const int16_t* half, int16_t* out, uint64_t* masks) {
  __m256i q[8];
  transform_quantize(a, b, pitch, mul, half, q);
  store_with_masks(q, out, masks);
}

void fdct_quantize_8x8_pair_zigzag_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* mul,
                                        const int16_t* half, int16_t* out, uint64_t* masks) {
  __m256i q[8];
  transform_quantize(a, b, pitch, mul, half, q);
  __m256i groups[8];
  for (__m256i& g : groups) g = _mm256_setzero_si256();
#pragma GCC unroll 64
  for (int i = 0; i < zigzag_shuffles.count; ++i) {
    const __m256i shuffle = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(zigzag_shuffles.bytes[i])));
    groups[zigzag_shuffles.group[i]] =
        _mm256_or_si256(groups[zigzag_shuffles.group[i]], _mm256_shuffle_epi8(q[zigzag_shuffles.row[i]], shuffle));
  }
  store_with_masks(groups, out, masks);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // no AVX2 path on this compiler or machine

bool cpu_has_avx2() { return false; }

void fdct_quantize_8x8_pair_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* mul,
                                 const int16_t* half, int16_t* out, uint64_t* masks) {
  masks[0] = fdct_quantize_8x8(a, pitch, mul, half, out);
  masks[1] = fdct_quantize_8x8(b, pitch, mul, half, out + 64);
}

void fdct_quantize_8x8_pair_zigzag_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* mul,
                                        const int16_t* half, int16_t* out, uint64_t* masks) {
  int16_t natural[128];
  fdct_quantize_8x8_pair_avx2(a, b, pitch, mul, half, natural, masks);
  for (int which = 0; which < 2; ++which) {
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
      out[64 * which + i] = natural[64 * which + zigzag_order[i]];
      mask |= static_cast<uint64_t>(out[64 * which + i] != 0) << i;
    }
    masks[which] = mask;
  }
}

#endif
