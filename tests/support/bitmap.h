// Device-independent bitmaps for the tests: a header, its palette and
// bottom-up rows padded to 4 bytes, as a Windows host holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win_services.h"

namespace testhost {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct TestBitmap {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 24;
  int32_t x_ppm = 2835;
  int32_t y_ppm = 2835;
  std::vector<RGBQUAD> palette;  // 2^bits entries for 1, 4 and 8 bits
  std::vector<uint8_t> pixels;   // bottom row first

  int32_t stride() const { return ((bits * width + 31) / 32) * 4; }
  // The header followed by the palette, as KVXDLbegin_write reads it.
  std::vector<uint8_t> info() const;
  // The row that is `top` rows from the top of the image.
  uint8_t* row_from_top(int32_t top) { return pixels.data() + static_cast<size_t>(height - 1 - top) * stride(); }
  const uint8_t* row_from_top(int32_t top) const {
    return pixels.data() + static_cast<size_t>(height - 1 - top) * stride();
  }
  // The colour of a pixel, through the palette where there is one.
  Rgb pixel(int32_t x, int32_t top) const;
};

TestBitmap make_bgr(int32_t width, int32_t height, const std::function<Rgb(int32_t x, int32_t y)>& colour);
TestBitmap make_indexed(int32_t width, int32_t height, uint16_t bits, std::vector<RGBQUAD> palette,
                        const std::function<int(int32_t x, int32_t y)>& index);

std::vector<RGBQUAD> grey_palette(uint16_t bits);
std::vector<RGBQUAD> colour_palette(uint16_t bits, uint32_t seed);

// A smooth, photo-like picture with some detail: gradients, a disc, a few edges.
Rgb photo_like(int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace testhost
