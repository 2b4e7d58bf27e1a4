/*
 * Generates test images from formulas of the pixel position, so the same size and depth give the
 * same picture again. photo fills pixels alone, while the palette generators fill palette, indices
 * and pixels together and keep pixels[i] equal to palette[indices[i]]. grey_photo is derived from
 * photo, and grey_levels recolours what indexed made.
 */
#include "tests/host/support/picture.h"

#include <algorithm>
#include <cmath>

namespace hosttest {
namespace {

// Out-of-range values are pinned to 0 or 255; the cast alone would wrap them, turning 256 into 0.
uint8_t clamp_level(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Rgb photo_pixel(int x, int y, int width, int height) {
  const double u = double(x) / width;
  const double v = double(y) / height;
  double r = 60 + 150 * u + 20 * std::sin(v * 9);
  double g = 40 + 160 * v + 15 * std::cos(u * 7);
  double b = 200 - 120 * u * v;
  const double dx = u - 0.6, dy = v - 0.4;
  // A radius of 0.2 in units of width and height, so the disc is an ellipse unless the picture is
  // square.
  if (dx * dx + dy * dy < 0.04) {  // a warm disc
    r = 230 - 40 * v;
    g = 120 + 30 * u;
    b = 40;
  }
  // Comes last so that the lines cut through the disc as well: columns 0, 1, 64, 65 and so on.
  if (x % 64 < 2) r = g = b = 20;  // thin dark lines
  return {clamp_level(r), clamp_level(g), clamp_level(b)};
}

}  // namespace

Picture photo(int width, int height) {
  Picture p{width, height, {}, {}, {}};
  p.pixels.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.pixels.push_back(photo_pixel(x, y, width, height));
  }
  return p;
}

Picture grey_photo(int width, int height) {
  Picture p{width, height, {}, {}, {}};
  // Entry i is grey i, which lets a luma value serve directly as its index below.
  for (int level = 0; level < 256; ++level) {
    const auto l = static_cast<uint8_t>(level);
    p.palette.push_back({l, l, l});
  }
  for (const Rgb& c : photo(width, height).pixels) {
    const uint8_t luma = clamp_level(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
    p.indices.push_back(luma);
    p.pixels.push_back(p.palette[luma]);
  }
  return p;
}

// bits can be at most 8, because an index is stored in one byte.
Picture indexed(int width, int height, int bits) {
  Picture p{width, height, {}, {}, {}};
  const int colours = 1 << bits;
  // Neighbouring indices are neighbouring colours, from slate blue to ochre.
  for (int i = 0; i < colours; ++i) {
    const double t = colours == 1 ? 0 : double(i) / (colours - 1);
    p.palette.push_back({clamp_level(30 + 190 * t), clamp_level(70 + 120 * t), clamp_level(120 - 30 * t)});
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A diagonal ramp through the palette: runs of one index, then the next.
      const double ramp = (x + 0.5 * y) / (width + 0.5 * height);
      const int index = std::min(colours - 1, static_cast<int>(ramp * colours));
      p.indices.push_back(static_cast<uint8_t>(index));
      p.pixels.push_back(p.palette[static_cast<size_t>(index)]);
    }
  }
  return p;
}

Picture bilevel(int width, int height) {
  Picture p{width, height, {{255, 255, 255}, {0, 0, 0}}, {}, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Strokes of a few pixels on lines of "text", and a frame.
      const bool stroke = (y % 12 < 8) && ((x * 7 + y * 3) % 11 < 4);
      const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      const uint8_t index = stroke || frame ? 1 : 0;
      p.indices.push_back(index);
      p.pixels.push_back(p.palette[index]);
    }
  }
  return p;
}

Picture grey_levels(int width, int height, int bits) {
  Picture p = indexed(width, height, bits);
  const int top = (1 << bits) - 1;
  for (int i = 0; i <= top; ++i) {
    // Both ends are exact: 2 bits give 0, 85, 170 and 255. bits must be at least 1, or top is 0
    // and this divides by zero.
    const auto level = static_cast<uint8_t>(i * 255 / top);
    p.palette[static_cast<size_t>(i)] = {level, level, level};
  }
  // The pixels still hold the colours of indexed(), so they are looked up again in the new
  // palette.
  for (size_t i = 0; i < p.indices.size(); ++i) p.pixels[i] = p.palette[p.indices[i]];
  return p;
}

}  // namespace hosttest
