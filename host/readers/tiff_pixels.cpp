/*
 * Turns one decoded TIFF row into one bitmap row, sample by sample. convert picks the loop for the
 * page's colour, or flatten when the layout names an alpha sample, and both fetch samples through
 * level and raw, which hide whether samples lie together or in planes. Colour goes out as blue,
 * green, red and CMYK as four inks. The caller must supply as many planes as samples_used counts
 * and an output row that fits the chosen format.
 */
#include "host/readers/tiff_pixels.h"

namespace kvhost {

uint16_t samples_used(const TiffPixelLayout& layout) {
  // Everything up to alpha counts: RGB with alpha as sample 3 needs 4, grey with alpha as sample 1
  // needs 2.
  if (layout.alpha_sample >= 0) return static_cast<uint16_t>(layout.alpha_sample + 1);
  switch (layout.colour) {
    case TiffColour::rgb: return 3;
    case TiffColour::cmyk: return 4;
    default: return 1;
  }
}

uint8_t TiffPixels::level(const uint8_t* const* planes, size_t x, uint16_t s) const {
  // With 4 samples together, sample 1 of pixel 2 is number 2 * 4 + 1 = 9; in separate planes it is
  // number 2 of plane 1.
  return layout_.separate ? reader_.level(planes[s], x) : reader_.level(planes[0], x * layout_.samples + s);
}

uint64_t TiffPixels::raw(const uint8_t* const* planes, size_t x, uint16_t s) const {
  return layout_.separate ? reader_.raw(planes[s], x) : reader_.raw(planes[0], x * layout_.samples + s);
}

bool TiffPixels::flatten(const uint8_t* const* planes, uint8_t* out) const {
  const Background& bg = layout_.background;
  const auto a = static_cast<uint16_t>(layout_.alpha_sample);
  const bool grey = layout_.colour == TiffColour::grey;
  // Must agree with plan_samples, which picks 8 or 24 bits by the same test; otherwise three bytes
  // a pixel would go into a one-byte row.
  const bool grey_out = grey && bg.grey();
  bool transparent = false;
  for (size_t x = 0; x < width_; ++x) {
    const uint8_t alpha = level(planes, x, a);
    transparent = transparent || alpha != 255;
    const auto blend = [&](uint8_t c, uint8_t onto) {
      return layout_.premultiplied ? over_premultiplied(c, alpha, onto) : over(c, alpha, onto);
    };
    uint8_t r = level(planes, x, 0);
    if (grey && layout_.white_is_zero) r = static_cast<uint8_t>(255 - r);
    const uint8_t g = grey ? r : level(planes, x, 1);
    const uint8_t b = grey ? r : level(planes, x, 2);
    if (grey_out) {
      out[x] = blend(r, bg.red);
    } else {
      out[3 * x + 0] = blend(b, bg.blue);
      out[3 * x + 1] = blend(g, bg.green);
      out[3 * x + 2] = blend(r, bg.red);
    }
  }
  return transparent;
}

bool TiffPixels::convert(const uint8_t* const* planes, uint8_t* out) const {
  if (layout_.alpha_sample >= 0) return flatten(planes, out);
  switch (layout_.colour) {
    case TiffColour::grey:
      for (size_t x = 0; x < width_; ++x) {
        const uint8_t v = level(planes, x, 0);
        out[x] = layout_.white_is_zero ? static_cast<uint8_t>(255 - v) : v;
      }
      break;
    case TiffColour::index:
      for (size_t x = 0; x < width_; ++x) out[x] = static_cast<uint8_t>(raw(planes, x, 0));
      break;
    case TiffColour::palette:
      for (size_t x = 0; x < width_; ++x) {
        // The map holds 2^bits entries, so an index of that many bits stays inside it.
        const RGBQUAD& c = layout_.colour_map[static_cast<size_t>(raw(planes, x, 0))];
        out[3 * x + 0] = c.rgbBlue;
        out[3 * x + 1] = c.rgbGreen;
        out[3 * x + 2] = c.rgbRed;
      }
      break;
    case TiffColour::rgb:
      for (size_t x = 0; x < width_; ++x) {
        out[3 * x + 0] = level(planes, x, 2);
        out[3 * x + 1] = level(planes, x, 1);
        out[3 * x + 2] = level(planes, x, 0);
      }
      break;
    case TiffColour::cmyk:
      for (size_t x = 0; x < width_; ++x) {
        for (uint16_t s = 0; s < 4; ++s) out[4 * x + s] = level(planes, x, s);
      }
      break;
  }
  return false;
}

}  // namespace kvhost
