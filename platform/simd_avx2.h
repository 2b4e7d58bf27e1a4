// AVX2 registers as the flow graphs of the fast stages see them: two 128-bit
// halves that the unpack, pack, madd and shift instructions treat as two SSE2
// registers, so a flow graph written over Sse2 (platform/simd_sse2.h) runs
// on two sets of data at once. Include it only inside a region compiled for
// AVX2, and run that code only where cpu_has_avx2() (platform/cpu_features.h).
//
// In an anonymous namespace, as Sse2 is.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace {

struct Avx2 {
  using reg = __m256i;
  static reg zero() { return _mm256_setzero_si256(); }
  static reg splat16(int16_t v) { return _mm256_set1_epi16(v); }
  static reg splat32(int32_t v) { return _mm256_set1_epi32(v); }
  static reg add16(reg a, reg b) { return _mm256_add_epi16(a, b); }
  static reg sub16(reg a, reg b) { return _mm256_sub_epi16(a, b); }
  static reg add32(reg a, reg b) { return _mm256_add_epi32(a, b); }
  static reg mullo16(reg a, reg b) { return _mm256_mullo_epi16(a, b); }
  static reg mulhi_u16(reg a, reg b) { return _mm256_mulhi_epu16(a, b); }
  static reg madd16(reg a, reg b) { return _mm256_madd_epi16(a, b); }
  static reg bit_xor(reg a, reg b) { return _mm256_xor_si256(a, b); }
  template <int N> static reg shift_left16(reg a) { return _mm256_slli_epi16(a, N); }
  template <int N> static reg shift_right16(reg a) { return _mm256_srli_epi16(a, N); }
  template <int N> static reg shift_right_signed16(reg a) { return _mm256_srai_epi16(a, N); }
  template <int N> static reg shift_right32(reg a) { return _mm256_srli_epi32(a, N); }
  template <int N> static reg shift_right_signed32(reg a) { return _mm256_srai_epi32(a, N); }
  static reg unpacklo16(reg a, reg b) { return _mm256_unpacklo_epi16(a, b); }
  static reg unpackhi16(reg a, reg b) { return _mm256_unpackhi_epi16(a, b); }
  static reg unpacklo32(reg a, reg b) { return _mm256_unpacklo_epi32(a, b); }
  static reg unpackhi32(reg a, reg b) { return _mm256_unpackhi_epi32(a, b); }
  static reg unpacklo64(reg a, reg b) { return _mm256_unpacklo_epi64(a, b); }
  static reg unpackhi64(reg a, reg b) { return _mm256_unpackhi_epi64(a, b); }
  static reg unpacklo8(reg a, reg b) { return _mm256_unpacklo_epi8(a, b); }
  static reg unpackhi8(reg a, reg b) { return _mm256_unpackhi_epi8(a, b); }
  static reg pack_unsigned16(reg a, reg b) { return _mm256_packus_epi16(a, b); }
  static reg load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint8_t* p, reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static reg pack_signed32(reg a, reg b) { return _mm256_packs_epi32(a, b); }
  // The same eight 16-bit lanes of a table row in both halves.
  static reg load_row16(const int16_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static reg load_aligned_row16(const int16_t* p) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static reg average_u16(reg a, reg b) { return _mm256_avg_epu16(a, b); }  // (a + b + 1) >> 1
  // |a| in each 16-bit lane (a > -32768), and a with the sign of b (0 where b is 0): one step each.
  static reg abs16(reg a) { return _mm256_abs_epi16(a); }
  static reg sign16(reg a, reg b) { return _mm256_sign_epi16(a, b); }
  // 32 bytes at p, aligned to 32.
  static reg load_aligned(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
};

}  // namespace
