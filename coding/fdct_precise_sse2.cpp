// The precise DCT of coding/fdct.cpp in SSE2, eight 8-point transforms at
// once, one per 16-bit lane. Every output of the flow graph that carries a
// product is a sum of its inputs times constants, exact before its descaling
// shift, so it is formed here directly as such a sum: two multiply-adds of
// input pairs into 32-bit lanes, with the constants of the flow graph's
// products added up (each of these sums fits 16 bits). The inputs of the
// multiplies fit 16 bits in both passes (samples -128..127; the first pass's
// outputs within about +-4100), and so do the butterflies before them; the
// second pass's out0 and out4, sums of up to 32768 in magnitude, are formed
// in 32 bits as well.
#include "coding/fdct_precise_sse2.h"

#include <cstddef>

#include "platform/simd_sse2.h"

namespace {

// The flow graph's constants, times 2^13 (coding/fdct.cpp).
constexpr int c0298 = 2446, c0390 = 3196, c0541 = 4433, c0765 = 6270, c0899 = 7373, c1175 = 9633, c1501 = 12299,
              c1847 = 15137, c1961 = 16069, c2053 = 16819, c2562 = 20995, c3072 = 25172;

// Odd outputs as sums over d0..d3 (d_k = x_k - x_{7-k}): out = sum d_k * odd[out][k].
struct Odd {
  int k[4];
};
constexpr Odd odd1{{c1501 - c0899 - c0390 + c1175, c1175, c1175 - c0390, c1175 - c0899}};
constexpr Odd odd3{{c1175, c3072 - c2562 - c1961 + c1175, c1175 - c2562, c1175 - c1961}};
constexpr Odd odd5{{c1175 - c0390, c1175 - c2562, c2053 - c2562 - c0390 + c1175, c1175}};
constexpr Odd odd7{{c1175 - c0899, c1175 - c1961, c1175, c0298 - c0899 - c1961 + c1175}};
// Even outputs over e2, e3: out2 = e2 * c0541 + e3 * (c0541 + c0765), out6 = e2 * (c0541 - c1847) + e3 * c0541.
constexpr int even2[2] = {c0541, c0541 + c0765};
constexpr int even6[2] = {c0541 - c1847, c0541};

constexpr bool fits16(int v) { return v >= -32768 && v <= 32767; }
constexpr bool fits16(const Odd& o) { return fits16(o.k[0]) && fits16(o.k[1]) && fits16(o.k[2]) && fits16(o.k[3]); }
static_assert(fits16(odd1) && fits16(odd3) && fits16(odd5) && fits16(odd7) && fits16(even2[1]) && fits16(even6[0]));

inline __m128i pair(int first, int second) {
  return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first) |
                                             static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// a * fa + b * fb in each lane, descaled by Shift, back to 16 bits.
template <int Shift>
inline __m128i weighted2(__m128i a, __m128i b, int fa, int fb) {
  const __m128i lo = _mm_unpacklo_epi16(a, b), hi = _mm_unpackhi_epi16(a, b);
  const __m128i f = pair(fa, fb);
  const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
  const __m128i l = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(lo, f), round), Shift);
  const __m128i h = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(hi, f), round), Shift);
  return _mm_packs_epi32(l, h);
}

// d0 * o[0] + d1 * o[1] + d2 * o[2] + d3 * o[3], descaled by Shift.
template <int Shift>
inline __m128i weighted4(const __m128i (&d)[4], const Odd& o) {
  const __m128i lo01 = _mm_unpacklo_epi16(d[0], d[1]), hi01 = _mm_unpackhi_epi16(d[0], d[1]);
  const __m128i lo23 = _mm_unpacklo_epi16(d[2], d[3]), hi23 = _mm_unpackhi_epi16(d[2], d[3]);
  const __m128i f01 = pair(o.k[0], o.k[1]), f23 = pair(o.k[2], o.k[3]);
  const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
  const __m128i l = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(lo01, f01), _mm_madd_epi16(lo23, f23)), round);
  const __m128i h = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(hi01, f01), _mm_madd_epi16(hi23, f23)), round);
  return _mm_packs_epi32(_mm_srai_epi32(l, Shift), _mm_srai_epi32(h, Shift));
}

// One pass: x[k] holds input k of eight transforms, one per lane; out[k]
// receives output k. FirstPass: out0 and out4 scaled up by 4, the others
// descaled by 11; otherwise out0 and out4 descaled by 2, the others by 15.
template <bool FirstPass>
inline void transform8(const __m128i (&x)[8], __m128i (&out)[8]) {
  constexpr int shift = FirstPass ? 11 : 15;
  const __m128i s0 = _mm_add_epi16(x[0], x[7]), s1 = _mm_add_epi16(x[1], x[6]);
  const __m128i s2 = _mm_add_epi16(x[2], x[5]), s3 = _mm_add_epi16(x[3], x[4]);
  const __m128i d[4] = {_mm_sub_epi16(x[0], x[7]), _mm_sub_epi16(x[1], x[6]), _mm_sub_epi16(x[2], x[5]),
                        _mm_sub_epi16(x[3], x[4])};
  const __m128i e0 = _mm_add_epi16(s0, s3), e3 = _mm_sub_epi16(s0, s3);
  const __m128i e1 = _mm_add_epi16(s1, s2), e2 = _mm_sub_epi16(s1, s2);
  if constexpr (FirstPass) {
    out[0] = _mm_slli_epi16(_mm_add_epi16(e0, e1), 2);
    out[4] = _mm_slli_epi16(_mm_sub_epi16(e0, e1), 2);
  } else {
    out[0] = weighted2<2>(e0, e1, 1, 1);
    out[4] = weighted2<2>(e0, e1, 1, -1);
  }
  out[2] = weighted2<shift>(e2, e3, even2[0], even2[1]);
  out[6] = weighted2<shift>(e2, e3, even6[0], even6[1]);
  out[1] = weighted4<shift>(d, odd1);
  out[3] = weighted4<shift>(d, odd3);
  out[5] = weighted4<shift>(d, odd5);
  out[7] = weighted4<shift>(d, odd7);
}

// The 8x8 transpose of 16-bit lanes: t[k] lane r = v[r] lane k.
inline void transpose(const __m128i (&v)[8], __m128i (&t)[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  t[0] = _mm_unpacklo_epi64(b0, b4);
  t[1] = _mm_unpackhi_epi64(b0, b4);
  t[2] = _mm_unpacklo_epi64(b1, b5);
  t[3] = _mm_unpackhi_epi64(b1, b5);
  t[4] = _mm_unpacklo_epi64(b2, b6);
  t[5] = _mm_unpackhi_epi64(b2, b6);
  t[6] = _mm_unpacklo_epi64(b3, b7);
  t[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

void fdct_8x8_precise_sse2(const uint8_t* source, int32_t pitch, int16_t* coefficients) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i centre = _mm_set1_epi16(128);
  __m128i rows[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + static_cast<ptrdiff_t>(r) * pitch));
    rows[r] = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), centre);
  }
  // Pass 1 on the rows: input k of every row is column k.
  __m128i columns[8], first[8];
  transpose(rows, columns);
  transform8<true>(columns, first);
  // first[k] lane r is row r's output k: back to rows, then pass 2 down the
  // columns, whose output v is coefficient row v.
  __m128i again[8], result[8];
  transpose(first, again);
  transform8<false>(again, result);
  for (int v = 0; v < 8; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + 8 * v), result[v]);
}
