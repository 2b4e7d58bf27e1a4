// The palette converters and their lookups:
// each palette entry's samples worked out once per job, then looked up.
#include "intake/color_fast.h"

#include <cstring>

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

// Colour samples of n pixels from their packed lookups (stage) into the
// three planes.
void split_samples(const uint32_t* stage, int32_t n, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  int32_t k = 0;
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  for (; k + 16 <= n; k += 16) {
    __m128i v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stage + k + 4 * i));
    const auto plane = [&](int shift) {
      __m128i w[4];
      for (int i = 0; i < 4; ++i) w[i] = _mm_and_si128(_mm_srli_epi32(v[i], shift), low_byte);
      return _mm_packus_epi16(_mm_packs_epi32(w[0], w[1]), _mm_packs_epi32(w[2], w[3]));
    };
    Sse2::store(y + k, plane(0));
    Sse2::store(cb + k, plane(8));
    Sse2::store(cr + k, plane(16));
  }
  for (; k < n; ++k) {
    y[k] = static_cast<uint8_t>(stage[k]);
    cb[k] = static_cast<uint8_t>(stage[k] >> 8);
    cr[k] = static_cast<uint8_t>(stage[k] >> 16);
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

void derive_palette_lookups(const RGBQUAD* palette, int32_t size, PALETTELOOKUPS* lookups) {
  if (size != 2 && size != 16 && size != 256) return;
  Samples entries[256];
  for (int32_t i = 0; i < size; ++i) {
    const RGBQUAD& q = palette[i];
    entries[i] = reference_samples(q.rgbRed, q.rgbGreen, q.rgbBlue);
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

void convert_palette_row_1bit(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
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

void convert_palette_row_4bit(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                              uint8_t* cr_out) {
  const int32_t width = job->width;
  const int32_t whole = width / 2;
  if (job->components == 1) {
    const uint8_t* lut = job->stages.palette.by_byte[0];
    for (int32_t n = 0; n < whole; ++n) std::memcpy(y_out + 2 * n, lut + 2 * source[n], 2);
    if (width & 1) y_out[2 * whole] = lut[2 * source[whole]];
    return;
  }
  // Colour: each pixel's three samples in one 32-bit lookup, gathered for 64
  // pixels (32 source bytes), then taken apart into the three planes.
  const uint64_t* pairs = job->stages.palette.pairs;
  uint32_t stage[64];
  for (int32_t j = 0; j < width; j += 64) {
    const int32_t n = width - j < 64 ? width - j : 64;
    const uint8_t* bytes = source + j / 2;
    // Both pixels of a byte at once; for an odd n the last pair's right
    // pixel lands one past n, still inside stage, and is not used.
    for (int32_t k = 0; k < n; k += 2) std::memcpy(stage + k, &pairs[bytes[k / 2]], 8);
    split_samples(stage, n, y_out + j, cb_out + j, cr_out + j);
  }
}

void convert_palette_row_8bit(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                              uint8_t* cr_out) {
  const int32_t width = job->width;
  if (job->components == 1) {
    const uint8_t* lut = job->stages.palette.by_byte[0];
    for (int32_t j = 0; j < width; ++j) y_out[j] = lut[source[j]];
    return;
  }
  // Colour: each pixel's three samples in one 32-bit lookup, gathered for 64
  // pixels, then taken apart into the three planes.
  const uint32_t* samples = job->stages.palette.samples;
  uint32_t stage[64];
  for (int32_t j = 0; j < width; j += 64) {
    const int32_t n = width - j < 64 ? width - j : 64;
    for (int32_t k = 0; k < n; ++k) stage[k] = samples[source[j + k]];
    split_samples(stage, n, y_out + j, cb_out + j, cr_out + j);
  }
}
