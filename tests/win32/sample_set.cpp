/*
 * Builds bitmaps in memory, each a 40-byte header with its palette and bottom-up pixel lines, and
 * the ways to cut a picture into blocks of rows. blank lays out the header and zeroed pixels; bgr
 * and indexed then fill them by asking a function for the colour or index at each position,
 * counted from the top left. Everything is computed from integers and fixed seeds, so builds for
 * different platforms get the same input. That makes the order of random draws part of the data:
 * changing a seed, a size or the order of samples sharing a generator changes the pictures.
 */
#include "tests/win32/sample_set.h"

#include <cstring>
#include <functional>
#include <string>

namespace kvjf_win32 {
namespace {

// A small generator of our own: the same numbers on every platform.
struct Lcg {
  uint32_t state;
  uint32_t next() {
    // Unsigned arithmetic wraps at 2^32 by definition, so overflow is harmless. The low bits of
    // such a generator repeat quickly (the lowest just alternates), so they are dropped: state 0
    // becomes 1013904223 and returns 3960563.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Plain ints, so that a formula may leave 0 to 255; bgr clamps the result.
struct Colour {
  int r, g, b;
};

struct Shape {
  const char* name;
  int32_t width, height;
  uint16_t bits;
  int32_t x_ppm, y_ppm;
};

// Expects a palette of exactly the entries to be declared, or an empty one for 24 bits. The
// palette follows the header directly in info, as in a packed DIB.
Sample blank(const Shape& s, const std::vector<RGBQUAD>& palette) {
  Sample out;
  out.name = s.name;
  out.width = s.width;
  out.height = s.height;
  // Rows are padded to whole 32-bit words: 17 pixels of 24 bits are 408 bits, which round up to 13
  // words or 52 bytes, one of them padding.
  out.stride = ((s.bits * s.width + 31) / 32) * 4;
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = s.width;
  h.biHeight = s.height;
  h.biPlanes = 1;
  h.biBitCount = s.bits;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(out.stride * s.height);
  h.biXPelsPerMeter = s.x_ppm;
  h.biYPelsPerMeter = s.y_ppm;
  h.biClrUsed = static_cast<DWORD>(palette.size());
  out.info.resize(40 + 4 * palette.size());
  std::memcpy(out.info.data(), &h, 40);
  if (!palette.empty()) std::memcpy(out.info.data() + 40, palette.data(), 4 * palette.size());
  // The zeros matter: indexed ORs small pixels into place, and padding bytes have to be the same
  // in every run.
  out.pixels.assign(static_cast<size_t>(out.stride) * static_cast<size_t>(s.height), 0);
  return out;
}

uint8_t* row_from_top(Sample& s, int32_t y) {
  return s.pixels.data() + static_cast<size_t>(s.height - 1 - y) * static_cast<size_t>(s.stride);
}

uint8_t clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Calls colour exactly once a pixel, left to right and top to bottom. Callers that draw random
// numbers rely on this order.
Sample bgr(const Shape& s, const std::function<Colour(int32_t, int32_t)>& colour) {
  Sample out = blank(s, {});
  for (int32_t y = 0; y < s.height; ++y) {
    uint8_t* row = row_from_top(out, y);
    for (int32_t x = 0; x < s.width; ++x) {
      const Colour c = colour(x, y);
      row[3 * x] = clamp(c.b);
      row[3 * x + 1] = clamp(c.g);
      row[3 * x + 2] = clamp(c.r);
    }
  }
  return out;
}

Sample indexed(const Shape& s, const std::vector<RGBQUAD>& palette,
               const std::function<int(int32_t, int32_t)>& index) {
  Sample out = blank(s, palette);
  for (int32_t y = 0; y < s.height; ++y) {
    uint8_t* row = row_from_top(out, y);
    for (int32_t x = 0; x < s.width; ++x) {
      // Keeps the low bits, so an index function may run past the palette: at 4 bits, 24 becomes
      // 8.
      const int v = index(x, y) & ((1 << s.bits) - 1);
      switch (s.bits) {
        // The leftmost pixel is the highest bit: x = 10 goes to byte 1, shifted by 5.
        case 1: row[x / 8] = static_cast<uint8_t>(row[x / 8] | (v << (7 - x % 8))); break;
        // Even columns take the high half of the byte.
        case 4: row[x / 2] = static_cast<uint8_t>(row[x / 2] | (v << (x % 2 == 0 ? 4 : 0))); break;
        default: row[x] = static_cast<uint8_t>(v); break;
      }
    }
  }
  return out;
}

std::vector<RGBQUAD> greys(int entries) {
  std::vector<RGBQUAD> p(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    // Needs at least two entries, or the divisor is zero. Two give 0 and 255, 16 give steps of 17,
    // and 256 give each level itself.
    const auto v = static_cast<uint8_t>(i * 255 / (entries - 1));
    p[static_cast<size_t>(i)] = {v, v, v, 0};
  }
  return p;
}

std::vector<RGBQUAD> colours(int entries, uint32_t seed) {
  Lcg rng{seed};
  std::vector<RGBQUAD> p(static_cast<size_t>(entries));
  for (auto& q : p) {
    // A braced list is evaluated left to right, so the four draws land in fixed places. The fourth
    // fills the reserved byte, which is thus not zero in these palettes.
    q = {static_cast<uint8_t>(rng.next()), static_cast<uint8_t>(rng.next()),
         static_cast<uint8_t>(rng.next()), static_cast<uint8_t>(rng.next())};
  }
  return p;
}

// Gradients, a disc, stripes: smooth areas and sharp edges.
Colour scene(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Scales the column to 0 to 255; a picture one pixel wide would divide by zero, so it takes the
  // middle.
  const int u = w > 1 ? x * 255 / (w - 1) : 128;
  const int v = h > 1 ? y * 255 / (h - 1) : 128;
  Colour c{40 + u * 180 / 255, 60 + v * 150 / 255, 200 - u * v * 120 / (255 * 255)};
  const int dx = u - 150, dy = v - 100;
  // The disc is measured in scaled coordinates, so it comes out as an ellipse unless the picture
  // is square.
  if (dx * dx + dy * dy < 60 * 60) c = {230, 190 + (u & 31), 60};
  // Comes last so that the stripes cross the disc as well. Blue is left alone, which makes them
  // change hue and not just brightness.
  if ((x / 7 + y / 5) % 11 == 0) c = {c.r * 6 / 10, c.g * 6 / 10, c.b};
  return c;
}

}  // namespace

// Names become parts of file names in the encoder, so each has to be unique across this set and
// width_set.
std::vector<Sample> sample_set() {
  std::vector<Sample> set;
  // Every grey level, twice over (levels 125 and 250 are where the colour
  // tables' double products matter), as a greyscale and as a colour job.
  set.push_back(indexed({"grey8_levels_256x20", 256, 20, 8, 2835, 2835}, greys(256),
                        [](int32_t x, int32_t y) { return (x + 37 * (y / 10)) & 255; }));
  set.push_back(bgr({"bgr24_greys_256x17", 256, 17, 24, 3780, 3780}, [](int32_t x, int32_t y) {
    const int v = (x + 11 * y) & 255;
    return Colour{v, v, v};
  }));
  // Every value of every channel against the others.
  set.push_back(bgr({"bgr24_channels_256x48", 256, 48, 24, 11811, 5906}, [](int32_t x, int32_t y) {
    return Colour{x, (x * 3 + y * 85) & 255, (x * 7 + y * 29) & 255};
  }));
  // Saturated colours in 16x16 squares, the extremes of every table.
  set.push_back(bgr({"bgr24_primaries_64x32", 64, 32, 24, 0, 0}, [](int32_t x, int32_t y) {
    static constexpr Colour primaries[] = {{255, 0, 0}, {0, 255, 0},     {0, 0, 255},
                                           {255, 255, 0}, {0, 255, 255}, {255, 0, 255},
                                           {0, 0, 0},   {255, 255, 255}};
    // Four squares across and two down: x = 40, y = 20 gives 2 + 4, entry 6, which is black.
    return primaries[(x / 16 + 4 * (y / 16)) % 8];
  }));
  set.push_back(bgr({"bgr24_scene_100x37", 100, 37, 24, 2835, 2835},
                    [](int32_t x, int32_t y) { return scene(x, y, 100, 37); }));
  // Noise: large coefficients, long codes, a coded strip larger than a raw one.
  {
    // Captured by reference below, so that each pixel advances the one generator.
    Lcg rng{12345};
    set.push_back(bgr({"bgr24_noise_127x129", 127, 129, 24, 39370, 39370}, [&rng](int32_t, int32_t) {
      return Colour{static_cast<int>(rng.next() & 255), static_cast<int>(rng.next() & 255),
                    static_cast<int>(rng.next() & 255)};
    }));
  }
  // Sizes at the edges of the MCU grid.
  set.push_back(bgr({"bgr24_1x1", 1, 1, 24, 1, 1}, [](int32_t, int32_t) { return Colour{200, 30, 90}; }));
  set.push_back(bgr({"bgr24_1x40", 1, 40, 24, 19, 20},
                    [](int32_t, int32_t y) { return Colour{y * 6, 255 - y * 6, 128}; }));
  // blank copies the densities into the header unchecked, here a very large one across and a
  // negative one down.
  set.push_back(bgr({"bgr24_17x17", 17, 17, 24, 2000000, -2835},
                    [](int32_t x, int32_t y) { return scene(x, y, 17, 17); }));
  set.push_back(bgr({"bgr24_255x3", 255, 3, 24, 2834, 2836},
                    [](int32_t x, int32_t y) { return Colour{x, y * 100, 255 - x}; }));
  // Palette images: greyscale jobs, and colour jobs through a palette.
  set.push_back(indexed({"grey1_100x37", 100, 37, 1, 2835, 2835}, greys(2),
                        [](int32_t x, int32_t y) { return ((x / 3) ^ (y / 2)) & 1; }));
  {
    Lcg rng{777};
    set.push_back(indexed({"grey1_noise_61x45", 61, 45, 1, 3780, 3780}, greys(2),
                          [&rng](int32_t, int32_t) { return static_cast<int>(rng.next() & 1); }));
  }
  // RGBQUAD starts with blue, so these entries are a dark blue and a yellow.
  set.push_back(indexed({"pal1_colour_33x20", 33, 20, 1, 2835, 2835},
                        {{128, 0, 0, 0}, {0, 220, 255, 0}},
                        [](int32_t x, int32_t y) { return (x * y / 5) & 1; }));
  set.push_back(indexed({"grey4_17x9", 17, 9, 4, 2835, 2835}, greys(16),
                        [](int32_t x, int32_t y) { return x + y; }));
  set.push_back(indexed({"pal4_colour_45x31", 45, 31, 4, 2835, 2835}, colours(16, 4),
                        [](int32_t x, int32_t y) { return (x / 3) ^ (y / 4); }));
  set.push_back(indexed({"pal8_colour_50x23", 50, 23, 8, 2835, 2835}, colours(256, 8),
                        [](int32_t x, int32_t y) { return x * 5 + y * 3; }));
  {
    std::vector<RGBQUAD> almost_grey = greys(256);
    almost_grey[255] = {0, 0, 255, 0};  // never used by a pixel, still a colour job
    // The remainder keeps indices below 200, well away from the red entry 255.
    set.push_back(indexed({"pal8_one_colour_40x24", 40, 24, 8, 2835, 2835}, almost_grey,
                          [](int32_t x, int32_t y) { return (x * 6 + y) % 200; }));
  }
  return set;
}

// Widths 1 to 67 cover every remainder by 8, 16 and 32, and so each kind of partial block and row
// padding, once in colour and once in grey.
std::vector<Sample> width_set() {
  std::vector<Sample> set;
  // Heights that end a strip of 16 (colour) or 8 (grey) rows at every kind
  // of place: one row, an odd row inside a block, past a whole strip.
  constexpr int32_t heights[] = {1, 3, 7, 9, 15, 17, 23, 31, 33, 41};
  // Shared by all pictures of this set, so adding or resizing one changes the noise in those after
  // it.
  Lcg rng{20};
  for (int32_t w = 1; w <= 67; ++w) {
    const int32_t h = heights[w % 10];
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string colour_name = "width_bgr24_" + size;
    set.push_back(bgr({colour_name.c_str(), w, h, 24, 2835, 2835}, [&](int32_t x, int32_t y) {
      // Noise in a quarter of the picture, for large coefficients at every quality.
      if ((x / 5 + y / 3) % 4 == 0) return Colour{int(rng.next() & 255), int(rng.next() & 255), int(rng.next() & 255)};
      return scene(x, y, w, h);
    }));
    // Shifted by three places so that a width's grey picture has another height than its colour
    // one: width 1 gets 3 rows in colour and 15 in grey.
    const int32_t grey_h = heights[(w + 3) % 10];
    const std::string grey_name = "width_grey8_" + std::to_string(w) + "x" + std::to_string(grey_h);
    set.push_back(indexed({grey_name.c_str(), w, grey_h, 8, 2835, 2835}, greys(256), [&](int32_t x, int32_t y) {
      return (x + 2 * y) % 7 == 0 ? int(rng.next() & 255) : (x * 13 + y * 5) & 255;
    }));
  }
  return set;
}

std::vector<Split> sample_splits(int32_t height) {
  std::vector<Split> splits;
  splits.push_back({"whole", {static_cast<uint32_t>(height)}});
  splits.push_back({"rows", std::vector<uint32_t>(static_cast<size_t>(height), 1u)});
  Split uneven{"uneven", {0u}};  // an empty block first
  // Seeded with the height, so samples of equal height are cut alike in every run.
  Lcg rng{static_cast<uint32_t>(height)};
  for (int32_t left = height; left > 0;) {
    // Gives 1 to 23 rows, never an empty block. For height 37 the first draw is 4201139, with
    // remainder 5 by 23, so 6 rows go and 31 are left.
    const int32_t n = 1 + static_cast<int32_t>(rng.next() % 23u);
    // Trims the last block so that the counts add up to the height exactly.
    const int32_t take = n < left ? n : left;
    uneven.blocks.push_back(static_cast<uint32_t>(take));
    left -= take;
  }
  splits.push_back(uneven);
  return splits;
}

}  // namespace kvjf_win32
