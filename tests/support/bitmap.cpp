/*
 * Makes in-memory bitmaps from colour or index functions, serialises their headers, and reads
 * pixels back as RGB. Callers count rows from the top, and row_from_top turns that into the
 * bottom-up storage. The pixel buffer is sized from stride(), so width, height and bits must be
 * set before it is allocated. Palettes and the photo-like picture are computed deterministically,
 * so a test gets the same input on each run.
 */
#include "tests/support/bitmap.h"

#include <cmath>
#include <cstring>
#include <random>

namespace testhost {

std::vector<uint8_t> TestBitmap::info() const {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(stride() * height);
  h.biXPelsPerMeter = x_ppm;
  h.biYPelsPerMeter = y_ppm;
  // 40 is the size of BITMAPINFOHEADER, and each palette entry takes 4 bytes. A 24-bit bitmap with
  // no palette gives just the header.
  std::vector<uint8_t> out(40 + 4 * palette.size());
  std::memcpy(out.data(), &h, 40);
  if (!palette.empty()) std::memcpy(out.data() + 40, palette.data(), 4 * palette.size());
  return out;
}

Rgb TestBitmap::pixel(int32_t x, int32_t top) const {
  const uint8_t* row = row_from_top(top);
  int index = 0;
  switch (bits) {
    // The leftmost pixel sits in the highest bits: x = 0 is bit 7 of the first byte, or its high
    // nibble at 4 bits.
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    case 4: index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15; break;
    case 8: index = row[x]; break;
    // 24-bit pixels are stored blue, green, red, so the order is reversed here.
    default: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  }
  const RGBQUAD& q = palette[static_cast<size_t>(index)];
  return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

TestBitmap make_bgr(int32_t width, int32_t height, const std::function<Rgb(int32_t, int32_t)>& colour) {
  TestBitmap b;
  b.width = width;
  b.height = height;
  b.bits = 24;
  b.pixels.assign(static_cast<size_t>(b.stride()) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = b.row_from_top(y);
    for (int32_t x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return b;
}

TestBitmap make_indexed(int32_t width, int32_t height, uint16_t bits, std::vector<RGBQUAD> palette,
                        const std::function<int(int32_t, int32_t)>& index) {
  TestBitmap b;
  b.width = width;
  b.height = height;
  b.bits = bits;
  b.palette = std::move(palette);
  // Pads a short palette with zeroed entries so that pixel() finds an entry for any index the bit
  // depth can hold.
  b.palette.resize(size_t{1} << bits);
  b.pixels.assign(static_cast<size_t>(b.stride()) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = b.row_from_top(y);
    for (int32_t x = 0; x < width; ++x) {
      const auto v = static_cast<uint8_t>(index(x, y));
      switch (bits) {
        // The packed cases OR into the byte to keep the neighbours already written, which relies
        // on the buffer starting at zero.
        case 1: row[x / 8] = static_cast<uint8_t>(row[x / 8] | ((v & 1) << (7 - x % 8))); break;
        case 4: row[x / 2] = static_cast<uint8_t>(row[x / 2] | ((v & 15) << (x % 2 == 0 ? 4 : 0))); break;
        default: row[x] = v; break;
      }
    }
  }
  return b;
}

std::vector<RGBQUAD> grey_palette(uint16_t bits) {
  const int n = 1 << bits;
  std::vector<RGBQUAD> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Spreads the levels evenly from 0 to 255: 4 bits step by 17, 8 bits map each index to itself.
    // The test for n == 1 avoids dividing by zero at 0 bits.
    const auto v = static_cast<uint8_t>(n == 1 ? 0 : i * 255 / (n - 1));
    p[static_cast<size_t>(i)] = {v, v, v, 0};
  }
  return p;
}

std::vector<RGBQUAD> colour_palette(uint16_t bits, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<RGBQUAD> p(size_t{1} << bits);
  for (auto& q : p) {
    // Braced initialisers are evaluated left to right, so a seed fixes which draw becomes blue,
    // green and red.
    q = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
  }
  return p;
}

Rgb photo_like(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Scales the position to 0..1; a single column or row takes the middle instead of dividing by
  // zero.
  const double u = width > 1 ? static_cast<double>(x) / (width - 1) : 0.5;
  const double v = height > 1 ? static_cast<double>(y) / (height - 1) : 0.5;
  double r = 40 + 180 * u, g = 60 + 150 * v, b = 200 - 120 * u * v;
  const double dx = u - 0.6, dy = v - 0.4;
  // A disc of radius 0.2 in scaled units, so it becomes an ellipse when the picture is not square.
  if (dx * dx + dy * dy < 0.04) {
    r = 230;
    g = 190 + 30 * std::sin(20 * u);
    b = 60;
  }
  // Darkens red and green in some 7 by 5 pixel cells, which gives hard edges; blue is kept.
  if ((x / 7 + y / 5) % 11 == 0) {
    r *= 0.6;
    g *= 0.6;
  }
  auto clamp = [](double c) { return static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
  return {clamp(r), clamp(g), clamp(b)};
}

}  // namespace testhost
