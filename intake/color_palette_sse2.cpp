// The palette converters and their lookups:
// each palette entry's samples worked out once per job, then looked up.
#include "intake/color_simd.h"

#include <cstring>

#include "intake/color_precise.h"
#include "job/process_state.h"
#include "platform/simd_sse2.h"

namespace {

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

// The three planes of 16 pixels from their packed samples (Y, Cb, Cr, 0 in
// each 32-bit lane), four pixels a register: three rounds of byte unpacks
// gather each plane's bytes in order, the last unpacks the halves together.
inline void split16(const __m128i (&q)[4], uint8_t* y, uint8_t* cb, uint8_t* cr) {
  // Pixels i and i + 4 side by side, then i, i + 2, i + 4, i + 6, then in order.
  const __m128i t0 = _mm_unpacklo_epi8(q[0], q[1]), t1 = _mm_unpackhi_epi8(q[0], q[1]);
  const __m128i t2 = _mm_unpacklo_epi8(q[2], q[3]), t3 = _mm_unpackhi_epi8(q[2], q[3]);
  const __m128i s0 = _mm_unpacklo_epi8(t0, t1), s1 = _mm_unpackhi_epi8(t0, t1);
  const __m128i s2 = _mm_unpacklo_epi8(t2, t3), s3 = _mm_unpackhi_epi8(t2, t3);
  // Y of pixels 0..7 then Cb; Cr then zeros; the same for pixels 8..15.
  const __m128i low_yc = _mm_unpacklo_epi8(s0, s1), low_r = _mm_unpackhi_epi8(s0, s1);
  const __m128i high_yc = _mm_unpacklo_epi8(s2, s3), high_r = _mm_unpackhi_epi8(s2, s3);
  Sse2::store(y, _mm_unpacklo_epi64(low_yc, high_yc));
  Sse2::store(cb, _mm_unpackhi_epi64(low_yc, high_yc));
  Sse2::store(cr, _mm_unpacklo_epi64(low_r, high_r));
}

inline __m128i lane(uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(v)); }

// The last pixels of a row, fewer than a step, through the per-byte lookups.
void finish_row(const PALETTELOOKUPS& lookups, int per_byte, const uint8_t* source, int32_t from, int32_t width,
                uint8_t* const (&out)[3], int components) {
  for (int p = 0; p < components; ++p) {
    for (int32_t j = from; j < width; ++j) out[p][j] = lookups.by_byte[p][source[j / per_byte] * per_byte + j % per_byte];
  }
}

}  // namespace

bool is_grey_ramp(const RGBQUAD* palette, int32_t size, uint16_t components) {
  if (size != 256 || components != 1) return false;
  for (int32_t i = 0; i < size; ++i) {
    const RGBQUAD& q = palette[i];
    if (q.rgbRed != i || q.rgbGreen != i || q.rgbBlue != i) return false;
  }
  return true;
}

void derive_palette_lookups(const RGBQUAD* palette, int32_t size, PALETTELOOKUPS* lookups, Arithmetic arithmetic) {
  if (size != 2 && size != 16 && size != 256) return;
  Samples entries[256];
  for (int32_t i = 0; i < size; ++i) {
    const RGBQUAD& q = palette[i];
    if (arithmetic == Arithmetic::precise) {
      const PreciseSamples p = precise_samples(q.rgbRed, q.rgbGreen, q.rgbBlue);
      entries[i] = {p.y, p.cb, p.cr};
    } else {
      entries[i] = reference_samples(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
  }

  // By source byte: the pixels it holds, left to right.
  const int per_byte = size == 2 ? 8 : size == 16 ? 2 : 1;
  const int bits = size == 2 ? 1 : size == 16 ? 4 : 8;
  for (int byte = 0; byte < 256; ++byte) {
    for (int k = 0; k < per_byte; ++k) {
      const int index = (byte >> (8 - bits * (k + 1))) & (size - 1);
      const Samples& s = entries[index];
      const int at = byte * per_byte + k;
      lookups->by_byte[0][at] = s.y;
      lookups->by_byte[1][at] = s.cb;
      lookups->by_byte[2][at] = s.cr;
    }
  }
  for (int32_t i = 0; i < size; ++i) {
    lookups->samples[i] = uint32_t{entries[i].y} | uint32_t{entries[i].cb} << 8 | uint32_t{entries[i].cr} << 16;
  }
  if (size == 16) {
    // In memory order: the left pixel's four bytes, then the right pixel's.
    for (int byte = 0; byte < 256; ++byte) {
      const uint32_t pair[2] = {lookups->samples[byte >> 4], lookups->samples[byte & 15]};
      std::memcpy(&lookups->pairs[byte], pair, 8);
    }
  }
}

void convert_palette_row_1bit_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                   uint8_t* cr_out) {
  uint8_t* const out[3] = {y_out, cb_out, cr_out};
  const int32_t whole = job->width / 8;
  const int32_t rest = job->width - 8 * whole;
  for (int p = 0; p < job->components; ++p) {
    const uint8_t* lut = job->stages.palette.by_byte[p];
    uint8_t* dst = out[p];
    for (int32_t n = 0; n < whole; ++n) std::memcpy(dst + 8 * n, lut + 8 * source[n], 8);
    if (rest > 0) std::memcpy(dst + 8 * whole, lut + 8 * source[whole], static_cast<size_t>(rest));
  }
}

void convert_palette_row_4bit_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                   uint8_t* cr_out) {
  const int32_t width = job->width;
  const int32_t whole = width / 2;
  if (job->components == 1) {
    const uint8_t* lut = job->stages.palette.by_byte[0];
    for (int32_t n = 0; n < whole; ++n) std::memcpy(y_out + 2 * n, lut + 2 * source[n], 2);
    if (width & 1) y_out[2 * whole] = lut[2 * source[whole]];
    return;
  }
  // Colour: both pixels of a source byte in one 64-bit lookup, 16 pixels
  // (8 source bytes) a step, then taken apart into the three planes.
  const uint64_t* pairs = job->stages.palette.pairs;
  const auto two = [&](const uint8_t* s) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&pairs[s[0]])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&pairs[s[1]])));
  };
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) {
    const uint8_t* bytes = source + j / 2;
    const __m128i q[4] = {two(bytes), two(bytes + 2), two(bytes + 4), two(bytes + 6)};
    split16(q, y_out + j, cb_out + j, cr_out + j);
  }
  uint8_t* const out[3] = {y_out, cb_out, cr_out};
  finish_row(job->stages.palette, 2, source, j, width, out, 3);
}

void convert_palette_row_8bit_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                   uint8_t* cr_out) {
  const int32_t width = job->width;
  if (job->components == 1) {
    const uint8_t* lut = job->stages.palette.by_byte[0];
    for (int32_t j = 0; j < width; ++j) y_out[j] = lut[source[j]];
    return;
  }
  // Colour: each pixel's three samples in one 32-bit lookup, 16 pixels a
  // step, then taken apart into the three planes.
  const uint32_t* samples = job->stages.palette.samples;
  const auto four = [&](const uint8_t* s) {
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(lane(samples[s[0]]), lane(samples[s[1]])),
                              _mm_unpacklo_epi32(lane(samples[s[2]]), lane(samples[s[3]])));
  };
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) {
    const __m128i q[4] = {four(source + j), four(source + j + 4), four(source + j + 8), four(source + j + 12)};
    split16(q, y_out + j, cb_out + j, cr_out + j);
  }
  uint8_t* const out[3] = {y_out, cb_out, cr_out};
  finish_row(job->stages.palette, 1, source, j, width, out, 3);
}
