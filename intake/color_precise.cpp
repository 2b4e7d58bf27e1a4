// RGB to YCbCr as the JFIF equations give it, in 16-bit fixed point:
//   Y  =  0.29900 R + 0.58700 G + 0.11400 B
//   Cb = -0.16874 R - 0.33126 G + 0.50000 B + 128
//   Cr =  0.50000 R - 0.41869 G - 0.08131 B + 128
// Each coefficient times 2^16, rounded; Y rounded by adding one half before
// the shift, Cb and Cr by one half less one unit (so that the largest sum,
// 255.5 less a unit, still gives 255). The Y coefficients add up to exactly
// 2^16, so a grey level comes through unchanged.
#include "intake/color_precise.h"

#include "intake/palette_index.h"

namespace {

constexpr int32_t fix16(double k) { return static_cast<int32_t>(k * 65536.0 + 0.5); }

constexpr int32_t y_r = fix16(0.29900), y_g = fix16(0.58700), y_b = fix16(0.11400);
constexpr int32_t cb_r = -fix16(0.16874), cb_g = -fix16(0.33126), cb_b = fix16(0.5);
constexpr int32_t cr_r = fix16(0.5), cr_g = -fix16(0.41869), cr_b = -fix16(0.08131);
constexpr int32_t half = int32_t{1} << 15;
constexpr int32_t chroma_offset = int32_t{128} << 16;

static_assert(y_r + y_g + y_b == 65536, "grey must come through unchanged");
static_assert(cb_r + cb_g + cb_b == 0 && cr_r + cr_g + cr_b == 0, "grey must have no colour");

template <PaletteIndex Index>
void convert_palette_row(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                         uint8_t* cr_out) {
  if (job->components == 1) {
    // An all-grey palette: the level is the sample.
    for (int32_t j = 0; j < job->width; ++j) y_out[j] = job->palette[Index(source, j)].rgbGreen;
    return;
  }
  for (int32_t j = 0; j < job->width; ++j) {
    const RGBQUAD& q = job->palette[Index(source, j)];
    const PreciseSamples s = precise_samples(q.rgbRed, q.rgbGreen, q.rgbBlue);
    y_out[j] = s.y;
    cb_out[j] = s.cb;
    cr_out[j] = s.cr;
  }
}

void convert_bgr_row(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                     uint8_t* cr_out) {
  for (int32_t j = 0; j < job->width; ++j) {
    const uint8_t* px = source + 3 * j;
    const PreciseSamples s = precise_samples(px[2], px[1], px[0]);
    y_out[j] = s.y;
    cb_out[j] = s.cb;
    cr_out[j] = s.cr;
  }
}

}  // namespace

PreciseSamples precise_samples(int r, int g, int b) {
  const int32_t y = (y_r * r + y_g * g + y_b * b + half) >> 16;
  const int32_t cb = (cb_r * r + cb_g * g + cb_b * b + chroma_offset + half - 1) >> 16;
  const int32_t cr = (cr_r * r + cr_g * g + cr_b * b + chroma_offset + half - 1) >> 16;
  return {static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr)};
}

void convert_row_precise(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  by_pixel_format(
      job->palette_size,
      [&]<PaletteIndex Index>() { convert_palette_row<Index>(job, source, y_out, cb_out, cr_out); },
      [&] { convert_bgr_row(job, source, y_out, cb_out, cr_out); });
}
