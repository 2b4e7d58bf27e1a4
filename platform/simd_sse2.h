// SSE2 registers as the flow graphs of the fast stages see them (the
// template code of coding/dct_flow.h and intake/color_flow.h): sixteen bytes,
// eight 16-bit lanes or four 32-bit lanes. Both targets have SSE2 (x86-64,
// and the i686 build with -msse2).
//
// In an anonymous namespace, so that every file using it has its own copy:
// the same templates instantiated over Avx2 in a file compiled for AVX2 can
// never be linked into a caller of the SSE2 forms.
#pragma once

#if !defined(__SSE2__)
#error "the fast stages are written for SSE2: build for x86-64, or for i686 with -msse2"
#endif

#include <emmintrin.h>

#include <cstdint>

namespace {

struct Sse2 {
  using reg = __m128i;
  static reg zero() { return _mm_setzero_si128(); }
  static reg splat16(int16_t v) { return _mm_set1_epi16(v); }
  static reg splat32(int32_t v) { return _mm_set1_epi32(v); }
  static reg add16(reg a, reg b) { return _mm_add_epi16(a, b); }
  static reg sub16(reg a, reg b) { return _mm_sub_epi16(a, b); }
  static reg add32(reg a, reg b) { return _mm_add_epi32(a, b); }
  static reg mullo16(reg a, reg b) { return _mm_mullo_epi16(a, b); }
  static reg mulhi_u16(reg a, reg b) { return _mm_mulhi_epu16(a, b); }
  static reg madd16(reg a, reg b) { return _mm_madd_epi16(a, b); }
  static reg bit_xor(reg a, reg b) { return _mm_xor_si128(a, b); }
  template <int N> static reg shift_left16(reg a) { return _mm_slli_epi16(a, N); }
  template <int N> static reg shift_right16(reg a) { return _mm_srli_epi16(a, N); }
  template <int N> static reg shift_right_signed16(reg a) { return _mm_srai_epi16(a, N); }
  template <int N> static reg shift_right32(reg a) { return _mm_srli_epi32(a, N); }
  template <int N> static reg shift_right_signed32(reg a) { return _mm_srai_epi32(a, N); }
  static reg unpacklo16(reg a, reg b) { return _mm_unpacklo_epi16(a, b); }
  static reg unpackhi16(reg a, reg b) { return _mm_unpackhi_epi16(a, b); }
  static reg unpacklo32(reg a, reg b) { return _mm_unpacklo_epi32(a, b); }
  static reg unpackhi32(reg a, reg b) { return _mm_unpackhi_epi32(a, b); }
  static reg unpacklo64(reg a, reg b) { return _mm_unpacklo_epi64(a, b); }
  static reg unpackhi64(reg a, reg b) { return _mm_unpackhi_epi64(a, b); }
  static reg unpacklo8(reg a, reg b) { return _mm_unpacklo_epi8(a, b); }
  static reg unpackhi8(reg a, reg b) { return _mm_unpackhi_epi8(a, b); }
  static reg pack_unsigned16(reg a, reg b) { return _mm_packus_epi16(a, b); }
  static reg load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint8_t* p, reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static reg pack_signed32(reg a, reg b) { return _mm_packs_epi32(a, b); }
  // Eight 16-bit lanes of a table row.
  static reg load_row16(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  // The same from a 16-byte aligned row: an operand straight from memory.
  static reg load_aligned_row16(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static reg average_u16(reg a, reg b) { return _mm_avg_epu16(a, b); }  // (a + b + 1) >> 1
  // Sixteen bytes at p, aligned to 16: an operand of the instruction that uses it.
  static reg load_aligned(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
};

}  // namespace
