#include "host/readers/tiff_pixels.h"

namespace kvhost {

uint16_t samples_used(TiffColour colour) {
  switch (colour) {
    case TiffColour::rgb: return 3;
    case TiffColour::cmyk: return 4;
    default: return 1;
  }
}

uint8_t TiffPixels::level(const uint8_t* const* planes, size_t x, uint16_t s) const {
  return layout_.separate ? reader_.level(planes[s], x) : reader_.level(planes[0], x * layout_.samples + s);
}

uint64_t TiffPixels::raw(const uint8_t* const* planes, size_t x, uint16_t s) const {
  return layout_.separate ? reader_.raw(planes[s], x) : reader_.raw(planes[0], x * layout_.samples + s);
}

void TiffPixels::convert(const uint8_t* const* planes, uint8_t* out) const {
  switch (layout_.colour) {
    case TiffColour::grey:
      for (size_t x = 0; x < width_; ++x) {
        const uint8_t v = level(planes, x, 0);
        out[x] = layout_.white_is_zero ? static_cast<uint8_t>(255 - v) : v;
      }
      return;
    case TiffColour::index:
      for (size_t x = 0; x < width_; ++x) out[x] = static_cast<uint8_t>(raw(planes, x, 0));
      return;
    case TiffColour::palette:
      for (size_t x = 0; x < width_; ++x) {
        const RGBQUAD& c = layout_.colour_map[static_cast<size_t>(raw(planes, x, 0))];
        out[3 * x + 0] = c.rgbBlue;
        out[3 * x + 1] = c.rgbGreen;
        out[3 * x + 2] = c.rgbRed;
      }
      return;
    case TiffColour::rgb:
      for (size_t x = 0; x < width_; ++x) {
        out[3 * x + 0] = level(planes, x, 2);
        out[3 * x + 1] = level(planes, x, 1);
        out[3 * x + 2] = level(planes, x, 0);
      }
      return;
    case TiffColour::cmyk:
      // libtiff's RGBA interface: each colour is its ink's complement times
      // the black ink's, truncated; the same pixels as its 8-bit CMYK pages.
      for (size_t x = 0; x < width_; ++x) {
        const unsigned white = 255u - level(planes, x, 3);
        out[3 * x + 0] = static_cast<uint8_t>(white * (255u - level(planes, x, 2)) / 255u);
        out[3 * x + 1] = static_cast<uint8_t>(white * (255u - level(planes, x, 1)) / 255u);
        out[3 * x + 2] = static_cast<uint8_t>(white * (255u - level(planes, x, 0)) / 255u);
      }
      return;
  }
}

}  // namespace kvhost
