// Test pictures: what a file should show, top row first, with the palette
// and indices for the palette kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosttest {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> palette;      // empty for direct colour
  std::vector<uint8_t> indices;  // palette pictures, top row first
  std::vector<Rgb> pixels;       // always, top row first

  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t index(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
};

// Smooth gradients, a disc and a few edges: JPEG's kind of picture.
Picture photo(int width, int height);
// The photo's luma through a 256-level grey palette.
Picture grey_photo(int width, int height);
// A ramp through a palette of 2^bits colours.
Picture indexed(int width, int height, int bits);
// Text-like black and white, index 0 white and 1 black, as in PBM and scans.
Picture bilevel(int width, int height);
// The ramp of indexed() through 2^bits grey levels, black to white.
Picture grey_levels(int width, int height, int bits);

}  // namespace hosttest
