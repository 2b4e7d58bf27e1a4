#include "intake/color_fast.h"

#include <cstring>

#include "intake/color.h"
#include "intake/color_avx2.h"
#include "plugin/process_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const ColorMultiplier color_multipliers[9] = {
    {14, 38798},  // y_b   0.114
    {75, 8913},   // y_g   0.587
    {38, 17826},  // y_r   0.299
    {64, 0},      // cb_b  0.5
    {42, 26634},  // cb_g -0.3313
    {21, 38902},  // cb_r -0.1687
    {10, 26634},  // cr_b -0.0813
    {53, 38902},  // cr_g -0.4187
    {64, 0},      // cr_r  0.5
};

namespace {

enum { yb, yg, yr, cbb, cbg, cbr, crb, crg, crr };

// One table entry through its multiplier (the magnitude for negative k).
inline int32_t entry(int table, int c) {
  const ColorMultiplier m = color_multipliers[table];
  return c * m.high + ((c * m.low) >> 16);
}

struct Samples {
  uint8_t y, cb, cr;
};

// Exactly convert_row's sums and shifts, from the tables themselves.
Samples reference_samples(int r, int g, int b) {
  const COLORTABLES& t = colortables;
  return {static_cast<uint8_t>((t.y_r[r] + t.y_g[g] + t.y_b[b]) >> 7),
          static_cast<uint8_t>(((t.cb_r[r] + t.cb_g[g] + t.cb_b[b]) >> 7) + 128),
          static_cast<uint8_t>(((t.cr_r[r] + t.cr_g[g] + t.cr_b[b]) >> 7) + 128)};
}

// The same through the multipliers; used for the tails of SIMD rows.
inline Samples multiplier_samples(int r, int g, int b) {
  const int32_t y = (entry(yr, r) + entry(yg, g) + entry(yb, b)) >> 7;
  const int32_t cb = ((entry(cbb, b) - entry(cbr, r) - entry(cbg, g)) >> 7) + 128;
  const int32_t cr = ((entry(crr, r) - entry(crg, g) - entry(crb, b)) >> 7) + 128;
  return {static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr)};
}

void convert_bgr_scalar(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  for (int32_t j = 0; j < width; ++j) {
    const uint8_t* px = source + 3 * j;
    const Samples s = multiplier_samples(px[2], px[1], px[0]);
    y_out[j] = s.y;
    cb_out[j] = s.cb;
    cr_out[j] = s.cr;
  }
}

#if defined(__SSE2__)

inline __m128i splat(uint16_t v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }

inline __m128i term(__m128i c, int table) {
  const ColorMultiplier m = color_multipliers[table];
  return _mm_add_epi16(_mm_mullo_epi16(c, splat(m.high)), _mm_mulhi_epu16(c, splat(m.low)));
}

// One step of the shuffle that interleaves the first and the second half of
// the 48 bytes held in v[0..2]: byte i moves to position 2i mod 47. Four
// steps move byte i to 16i mod 47, which is 16 * (i mod 3) + i / 3: the
// blue, green and red bytes of 16 pixels end up in v[0], v[1] and v[2].
inline void interleave_halves(__m128i (&v)[3]) {
  const __m128i a = _mm_unpacklo_epi8(v[0], _mm_srli_si128(v[1], 8));
  const __m128i b = _mm_unpackhi_epi8(v[0], _mm_slli_si128(v[2], 8));
  const __m128i c = _mm_unpacklo_epi8(v[1], _mm_srli_si128(v[2], 8));
  v[0] = a;
  v[1] = b;
  v[2] = c;
}

// Y, Cb, Cr of eight pixels in 16-bit lanes.
inline void samples8(__m128i b, __m128i g, __m128i r, __m128i& y, __m128i& cb, __m128i& cr) {
  const __m128i bias = _mm_set1_epi16(128);
  y = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(term(r, yr), term(g, yg)), term(b, yb)), 7);
  cb = _mm_add_epi16(_mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(term(b, cbb), term(r, cbr)), term(g, cbg)), 7), bias);
  cr = _mm_add_epi16(_mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(term(r, crr), term(g, crg)), term(b, crb)), 7), bias);
}

inline void convert16(const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16)),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 32))};
  interleave_halves(v);
  interleave_halves(v);
  interleave_halves(v);
  interleave_halves(v);
  const __m128i zero = _mm_setzero_si128();
  __m128i y0, cb0, cr0, y1, cb1, cr1;
  samples8(_mm_unpacklo_epi8(v[0], zero), _mm_unpacklo_epi8(v[1], zero), _mm_unpacklo_epi8(v[2], zero), y0, cb0, cr0);
  samples8(_mm_unpackhi_epi8(v[0], zero), _mm_unpackhi_epi8(v[1], zero), _mm_unpackhi_epi8(v[2], zero), y1, cb1, cr1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y_out), _mm_packus_epi16(y0, y1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cb_out), _mm_packus_epi16(cb0, cb1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cr_out), _mm_packus_epi16(cr0, cr1));
}

// Y of sixteen grey pixels (red = green = blue = v).
inline __m128i grey_luma8(__m128i v) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(term(v, yr), term(v, yg)), term(v, yb)), 7);
}

void convert_grey_ramp(const uint8_t* source, int32_t width, uint8_t* y_out) {
  const __m128i zero = _mm_setzero_si128();
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + j));
    const __m128i lo = grey_luma8(_mm_unpacklo_epi8(v, zero));
    const __m128i hi = grey_luma8(_mm_unpackhi_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y_out + j), _mm_packus_epi16(lo, hi));
  }
  for (; j < width; ++j) y_out[j] = multiplier_samples(source[j], source[j], source[j]).y;
}

#else

void convert_grey_ramp(const uint8_t* source, int32_t width, uint8_t* y_out) {
  for (int32_t j = 0; j < width; ++j) y_out[j] = multiplier_samples(source[j], source[j], source[j]).y;
}

#endif

void convert_palette_1bit(const JPGSTATE* job, const uint8_t* source, uint8_t* const (&out)[3]) {
  const int planes = job->components;
  const int32_t whole = job->width / 8;
  for (int p = 0; p < planes; ++p) {
    const uint8_t* lut = job->palette_lut[p];
    uint8_t* dst = out[p];
    for (int32_t n = 0; n < whole; ++n) std::memcpy(dst + 8 * n, lut + 8 * source[n], 8);
    const int32_t rest = job->width - 8 * whole;
    if (rest > 0) std::memcpy(dst + 8 * whole, lut + 8 * source[whole], static_cast<size_t>(rest));
  }
}

// Colour samples of n pixels from their packed lookups (stage) into the
// three planes at offset j.
void split_samples(const uint32_t* stage, int32_t n, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  int32_t k = 0;
#if defined(__SSE2__)
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  for (; k + 16 <= n; k += 16) {
    __m128i v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stage + k + 4 * i));
    const auto plane = [&](int shift) {
      __m128i w[4];
      for (int i = 0; i < 4; ++i) w[i] = _mm_and_si128(_mm_srli_epi32(v[i], shift), low_byte);
      return _mm_packus_epi16(_mm_packs_epi32(w[0], w[1]), _mm_packs_epi32(w[2], w[3]));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + k), plane(0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + k), plane(8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + k), plane(16));
  }
#endif
  for (; k < n; ++k) {
    y[k] = static_cast<uint8_t>(stage[k]);
    cb[k] = static_cast<uint8_t>(stage[k] >> 8);
    cr[k] = static_cast<uint8_t>(stage[k] >> 16);
  }
}

void convert_palette_4bit(const JPGSTATE* job, const uint8_t* source, uint8_t* const (&out)[3]) {
  const int32_t width = job->width;
  const int32_t whole = width / 2;
  if (job->components == 1) {
    const uint8_t* lut = job->palette_lut[0];
    uint8_t* dst = out[0];
    for (int32_t n = 0; n < whole; ++n) std::memcpy(dst + 2 * n, lut + 2 * source[n], 2);
    if (width & 1) dst[2 * whole] = lut[2 * source[whole]];
    return;
  }
  // Colour: each pixel's three samples in one 32-bit lookup, gathered for 64
  // pixels (32 source bytes), then taken apart into the three planes.
  const uint64_t* pairs = job->palette_pairs;
  uint32_t stage[64];
  for (int32_t j = 0; j < width; j += 64) {
    const int32_t n = width - j < 64 ? width - j : 64;
    const uint8_t* bytes = source + j / 2;
    // Both pixels of a byte at once; for an odd n the last pair's right
    // pixel lands one past n, still inside stage, and is not used.
    for (int32_t k = 0; k < n; k += 2) std::memcpy(stage + k, &pairs[bytes[k / 2]], 8);
    split_samples(stage, n, out[0] + j, out[1] + j, out[2] + j);
  }
}

void convert_palette_8bit(const JPGSTATE* job, const uint8_t* source, uint8_t* const (&out)[3]) {
  const int32_t width = job->width;
  if (job->components == 1) {
    const uint8_t* lut = job->palette_lut[0];
    uint8_t* y = out[0];
    for (int32_t j = 0; j < width; ++j) y[j] = lut[source[j]];
    return;
  }
  // Colour: each pixel's three samples in one 32-bit lookup, gathered for 64
  // pixels, then taken apart into the three planes.
  const uint32_t* samples = job->palette_samples;
  uint32_t stage[64];
  for (int32_t j = 0; j < width; j += 64) {
    const int32_t n = width - j < 64 ? width - j : 64;
    for (int32_t k = 0; k < n; ++k) stage[k] = samples[source[j + k]];
    split_samples(stage, n, out[0] + j, out[1] + j, out[2] + j);
  }
}

}  // namespace

void convert_bgr_fast(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
#if defined(__SSE2__)
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) convert16(source + 3 * j, y_out + j, cb_out + j, cr_out + j);
  convert_bgr_scalar(source + 3 * j, width - j, y_out + j, cb_out + j, cr_out + j);
#else
  convert_bgr_scalar(source, width, y_out, cb_out, cr_out);
#endif
}

void prepare_color_fast(JPGSTATE* job) {
  job->palette_kind = palette_kind_none;
  const int32_t size = job->palette_size;
  if (size != 2 && size != 16 && size != 256) return;

  Samples entries[256];
  bool grey_ramp = size == 256 && job->components == 1;
  for (int32_t i = 0; i < size; ++i) {
    const RGBQUAD& q = job->palette[i];
    entries[i] = reference_samples(q.rgbRed, q.rgbGreen, q.rgbBlue);
    grey_ramp = grey_ramp && q.rgbRed == i && q.rgbGreen == i && q.rgbBlue == i;
  }
  job->palette_kind = grey_ramp ? palette_kind_grey_ramp : palette_kind_lookup;

  // By source byte: the pixels it holds, left to right.
  const int per_byte = size == 2 ? 8 : size == 16 ? 2 : 1;
  const int bits = size == 2 ? 1 : size == 16 ? 4 : 8;
  for (int byte = 0; byte < 256; ++byte) {
    for (int k = 0; k < per_byte; ++k) {
      const int index = (byte >> (8 - bits * (k + 1))) & (size - 1);
      const Samples& s = entries[index];
      const int at = byte * per_byte + k;
      job->palette_lut[0][at] = s.y;
      job->palette_lut[1][at] = s.cb;
      job->palette_lut[2][at] = s.cr;
    }
  }
  for (int32_t i = 0; i < size && i < 256; ++i) {
    job->palette_samples[i] = uint32_t{entries[i].y} | uint32_t{entries[i].cb} << 8 | uint32_t{entries[i].cr} << 16;
  }
  if (size == 16) {
    // In memory order: the left pixel's four bytes, then the right pixel's.
    for (int byte = 0; byte < 256; ++byte) {
      const uint32_t pair[2] = {job->palette_samples[byte >> 4], job->palette_samples[byte & 15]};
      std::memcpy(&job->palette_pairs[byte], pair, 8);
    }
  }
}

void convert_row_fast(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  if (job->width <= 0) return;
  uint8_t* const out[3] = {y_out, cb_out, cr_out};
  switch (job->palette_size) {
    case 2:
      convert_palette_1bit(job, source, out);
      break;
    case 16:
      convert_palette_4bit(job, source, out);
      break;
    case 256:
      if (job->palette_kind == palette_kind_grey_ramp) {
        convert_grey_ramp(source, job->width, y_out);
      } else {
        convert_palette_8bit(job, source, out);
      }
      break;
    default:
      if (job->simd_level >= 1) {
        convert_bgr_avx2(source, job->width, y_out, cb_out, cr_out);
      } else {
        convert_bgr_fast(source, job->width, y_out, cb_out, cr_out);
      }
      break;
  }
}
