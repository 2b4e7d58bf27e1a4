// Colour conversion: nine tables of products in units of 1/128, built once,
// then three table reads per sample.
#include "intake/color.h"

#include "intake/palette_index.h"
#include "job/process_state.h"

namespace {

void fill(int32_t (&table)[256], double k) {
  for (int c = 0; c < 256; ++c) {
    const double x = c * 128;
    // Truncating toward zero keeps greys neutral: the two negative chroma products never outweigh
    // the positive one, so their sum with it shifts to 0 and the sample is 128.
    table[c] = static_cast<int32_t>(x * k);  // the double product, truncated toward zero
  }
}

struct Rgb {
  int r, g, b;
};

// White gives (9759 + 19159 + 3720) >> 7 = 254, so the sum always fits a byte without clamping.
uint8_t luma(const COLORTABLES& t, Rgb p) {
  return static_cast<uint8_t>((t.y_r[p.r] + t.y_g[p.g] + t.y_b[p.b]) >> 7);
}
// The shift rounds a negative sum down. Pure blue gives (16320 >> 7) + 128 = 255, yellow (-16319
// >> 7) + 128 = 0, so no clamp is needed.
uint8_t blue_difference(const COLORTABLES& t, Rgb p) {
  return static_cast<uint8_t>(((t.cb_r[p.r] + t.cb_g[p.g] + t.cb_b[p.b]) >> 7) + 128);
}
uint8_t red_difference(const COLORTABLES& t, Rgb p) {
  return static_cast<uint8_t>(((t.cr_r[p.r] + t.cr_g[p.g] + t.cr_b[p.b]) >> 7) + 128);
}

Rgb entry(const JPGSTATE* job, int index) {
  const RGBQUAD& q = job->palette[index];
  return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

template <PaletteIndex Index>
void convert_palette_row(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out,
                         uint8_t* cb_out, uint8_t* cr_out) {
  const COLORTABLES& t = colortables;
  // A one-component job gets luma alone; cb_out and cr_out are not touched.
  if (job->components == 1) {
    for (int32_t j = 0; j < job->width; ++j) y_out[j] = luma(t, entry(job, Index(source, j)));
    return;
  }
  for (int32_t j = 0; j < job->width; ++j) {
    const Rgb p = entry(job, Index(source, j));
    y_out[j] = luma(t, p);
    cb_out[j] = blue_difference(t, p);
    cr_out[j] = red_difference(t, p);
  }
}

void convert_bgr_row(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                     uint8_t* cr_out) {
  const COLORTABLES& t = colortables;
  for (int32_t j = 0; j < job->width; ++j) {
    const uint8_t* px = source + 3 * j;
    // Pixels are stored blue first, hence the reversed indices.
    const Rgb p{px[2], px[1], px[0]};
    y_out[j] = luma(t, p);
    cb_out[j] = blue_difference(t, p);
    cr_out[j] = red_difference(t, p);
  }
}

}  // namespace

// Must run before the first convert_row. The luma factors add up to 1, those of each chroma
// channel to 0.
void build_color_tables() {
  COLORTABLES& t = colortables;
  fill(t.y_b, 0.114);
  fill(t.y_g, 0.587);
  fill(t.y_r, 0.299);
  fill(t.cb_b, 0.5);
  fill(t.cb_g, -0.3313);
  fill(t.cb_r, -0.1687);
  fill(t.cr_b, -0.0813);
  fill(t.cr_g, -0.4187);
  fill(t.cr_r, 0.5);
}

void convert_row(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  // The format is chosen once per row, with the index reader as a template argument, so the pixel
  // loops don't test it.
  by_pixel_format(
      job->palette_size,
      [&]<PaletteIndex Index>() { convert_palette_row<Index>(job, source, y_out, cb_out, cr_out); },
      [&] { convert_bgr_row(job, source, y_out, cb_out, cr_out); });
}
