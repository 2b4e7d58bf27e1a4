/*
 * Draws the benchmark's test bitmaps and lays out the rows libjpeg-turbo reads. make_images has
 * photo_rgb paint one scene with light and one with heavy noise; the grey, palette and 1-bit
 * images are all derived from the light one. Scenes are held as top-down RGB, and dib_row turns a
 * top-down row number into its place in the bottom-up DIB. prepare_turbo_input has to run once an
 * image's pixels and palette are final, because it either points at the pixels or expands them
 * through the palette.
 */
#include "bench/images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace bench {
namespace {

struct Rgbf {
  float r, g, b;
};

// Smooth random texture: random values on a grid, interpolated with a
// smoothstep, several octaves summed. Result roughly in -1..1.
class ValueNoise {
 public:
  explicit ValueNoise(uint32_t seed) : values_(256 * 256) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& v : values_) v = dist(rng);
  }
  // Masking repeats the grid every 256 cells, for negative coordinates too. The four corner values
  // are blended along x on the upper and lower edge, then the two results along y.
  float at(float x, float y) const {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx) & 255, iy = static_cast<int>(fy) & 255;
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = v(ix, iy), b = v(ix + 1, iy), c = v(ix, iy + 1), d = v(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
  }
  // Each octave halves the grid spacing and takes 0.55 of the amplitude: 400 with count 5 uses
  // 400, 200, 100, 50 and 25 pixels. Dividing by the summed amplitudes keeps the result within
  // -1..1.
  float octaves(float x, float y, float scale, int count) const {
    float sum = 0, amplitude = 1, total = 0;
    for (int i = 0; i < count; ++i) {
      sum += amplitude * at(x / scale, y / scale);
      total += amplitude;
      scale *= 0.5f;
      amplitude *= 0.55f;
    }
    return sum / total;
  }

 private:
  // Flat at both ends, so no creases show at grid lines; 0.25 gives 0.15625.
  static float smooth(float t) { return t * t * (3 - 2 * t); }
  float v(int x, int y) const { return values_[static_cast<size_t>((y & 255) * 256 + (x & 255))]; }
  std::vector<float> values_;
};

uint8_t clamp_byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// A photo-like scene: sky gradient, sun, textured ground, buildings with
// windows (hard edges), a road with stripes, a vignette and sensor noise.
std::vector<uint8_t> photo_rgb(int32_t w, int32_t h, float noise_sigma, uint32_t seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  const ValueNoise texture(seed), clouds(seed + 1);
  std::mt19937 rng(seed + 2);
  std::normal_distribution<float> sensor(0.0f, noise_sigma);
  const float horizon = 0.55f * static_cast<float>(h);
  const float sx = 0.78f * static_cast<float>(w), sy = 0.18f * static_cast<float>(h);
  const float sun_r = 0.06f * static_cast<float>(h);

  struct Building {
    float x0, x1, top;
    Rgbf colour;
  };
  std::vector<Building> buildings;
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // A building is at least 4% of the width, so x moves on every time. They come out left to right
  // without overlap.
  for (float x = 0.02f * static_cast<float>(w); x < 0.6f * static_cast<float>(w);) {
    const float bw = (0.04f + 0.06f * u(rng)) * static_cast<float>(w);
    const float top = horizon - (0.08f + 0.25f * u(rng)) * static_cast<float>(h);
    const float grey = 90 + 90 * u(rng);
    // Braces evaluate their items left to right, which fixes the order of the random draws for red
    // and blue.
    buildings.push_back({x, x + bw, top, {grey * (0.9f + 0.2f * u(rng)), grey, grey * (0.85f + 0.2f * u(rng))}});
    x += bw + 0.01f * static_cast<float>(w) * u(rng);
  }

  for (int32_t y = 0; y < h; ++y) {
    const float fy = static_cast<float>(y);
    for (int32_t x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x);
      Rgbf c;
      if (fy < horizon) {
        const float t = fy / horizon;
        // Stretching y by 2.5 flattens the clouds, and dropping negative noise leaves clear sky
        // between them.
        const float cl = std::max(0.0f, clouds.octaves(fx, fy * 2.5f, 400.0f, 5));
        c = {70 + 120 * t + 150 * cl, 120 + 90 * t + 120 * cl, 210 + 30 * t + 40 * cl};
        const float dx = fx - sx, dy = fy - sy, d = std::sqrt(dx * dx + dy * dy);
        if (d < sun_r) {
          c = {255, 250, 225};
        } else if (d < 4 * sun_r) {
          // Falls from 1 at the rim of the disc to 0 at four radii; at 2.5 radii it is 0.5, which
          // squared adds 22.5 to red.
          const float glow = (4 * sun_r - d) / (3 * sun_r);
          c = {c.r + 90 * glow * glow, c.g + 80 * glow * glow, c.b + 30 * glow * glow};
        }
        for (const Building& b : buildings) {
          if (fx >= b.x0 && fx < b.x1 && fy >= b.top) {
            c = b.colour;
            const float shade = 0.75f + 0.25f * (fx - b.x0) / (b.x1 - b.x0);
            c = {c.r * shade, c.g * shade, c.b * shade};
            // Windows repeat in cells of 24 by 32 pixels, each filling columns 7 to 17 and rows 9
            // to 23.
            const int wx = static_cast<int>(fx - b.x0) % 24, wy = static_cast<int>(fy - b.top) % 32;
            if (wx > 6 && wx < 18 && wy > 8 && wy < 24) c = {40 + c.r * 0.2f, 50 + c.g * 0.2f, 70 + c.b * 0.3f};
          }
        }
      } else {
        const float t = (fy - horizon) / (static_cast<float>(h) - horizon);
        const float n = texture.octaves(fx, fy, 120.0f, 6);
        const float fine = texture.at(fx / 3.0f + 1000, fy / 3.0f);
        c = {80 + 60 * n + 25 * fine + 40 * t, 110 + 70 * n + 30 * fine + 20 * t, 50 + 40 * n + 15 * fine};
        // A road running to the horizon, with dashed stripes.
        const float centre = 0.5f * static_cast<float>(w) + (fy - horizon) * 0.3f;
        // Width and centre change with the distance below the horizon: 100 rows down the half
        // width is 45 and the centre has moved 30 pixels right.
        const float half = 10 + 0.35f * (fy - horizon);
        if (std::fabs(fx - centre) < half) {
          c = {95 + 20 * fine, 95 + 20 * fine, 100 + 20 * fine};
          if (std::fabs(fx - centre) < 2 + 0.02f * (fy - horizon) && static_cast<int>(fy) % 60 < 30) c = {235, 225, 120};
        }
      }
      const float vx = (fx / static_cast<float>(w) - 0.5f), vy = (fy / static_cast<float>(h) - 0.5f);
      // 1 in the middle and 0.825 in the corners. The noise is added after it, so its strength is
      // the same across the image.
      const float vignette = 1.0f - 0.35f * (vx * vx + vy * vy);
      uint8_t* p = rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
      p[0] = clamp_byte(c.r * vignette + sensor(rng));
      p[1] = clamp_byte(c.g * vignette + sensor(rng));
      p[2] = clamp_byte(c.b * vignette + sensor(rng));
    }
  }
  return rgb;
}

constexpr int bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

int bayer8(int32_t x, int32_t y) {
  // The 8x8 ordered-dither matrix from the 4x4 one.
  const int small = bayer4[y & 3][x & 3];
  // Each value from 0 to 63 occurs once per 8x8 block. At x=5, y=0 small is 8 and the quadrant is
  // 1, so the result is 4 * 8 + 2 = 34.
  const int quadrant = ((y >> 2) & 1) * 2 + ((x >> 2) & 1);
  constexpr int offset[4] = {0, 2, 3, 1};
  return 4 * small + offset[quadrant];
}

// Nearest level of a uniform ramp of `levels` steps, ordered-dithered.
int dithered_level(uint8_t v, int levels, float threshold) {
  // threshold lies between 0 and 1 and decides whether truncation gives the lower or the upper
  // level. A value of 100 with 6 levels scales to 1.96: the lowest threshold the callers pass,
  // 1/32, leaves it at 1, the other fifteen lift it to 2.
  const float scaled = static_cast<float>(v) * static_cast<float>(levels - 1) / 255.0f + threshold;
  return std::clamp(static_cast<int>(scaled), 0, levels - 1);
}

BenchImage blank(const std::string& name, const std::string& description, int32_t w, int32_t h, uint16_t bits) {
  BenchImage image;
  image.name = name;
  image.description = description;
  image.width = w;
  image.height = h;
  image.bits = bits;
  // Size and depth have to be set before dib_bytes is asked. Zeros matter, because set_index only
  // adds bits below 8 bits per pixel.
  image.pixels.assign(image.dib_bytes(), 0);
  return image;
}

// Rows are stored bottom first: of 4 rows, top 0 is the last in memory.
uint8_t* dib_row(BenchImage& image, int32_t top) {
  return image.pixels.data() + static_cast<size_t>(image.height - 1 - top) * static_cast<size_t>(image.stride());
}

// At 1 and 4 bits it ORs into the byte, so each pixel can be set only once after blank. The
// leftmost pixel takes the highest bits: x=10 at 1 bit is bit 5 of byte 1.
void set_index(BenchImage& image, int32_t x, int32_t top, int index) {
  uint8_t* row = dib_row(image, top);
  const auto v = static_cast<uint8_t>(index);
  switch (image.bits) {
    case 1: row[x / 8] = static_cast<uint8_t>(row[x / 8] | ((v & 1) << (7 - x % 8))); break;
    case 4: row[x / 2] = static_cast<uint8_t>(row[x / 2] | ((v & 15) << (x % 2 == 0 ? 4 : 0))); break;
    default: row[x] = v; break;
  }
}

BenchImage from_bgr(const std::string& name, const std::string& description, int32_t w, int32_t h,
                    const std::vector<uint8_t>& rgb) {
  BenchImage image = blank(name, description, w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = dib_row(image, y);
    const uint8_t* src = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
    for (int32_t x = 0; x < w; ++x) {
      row[3 * x] = src[3 * x + 2];
      row[3 * x + 1] = src[3 * x + 1];
      row[3 * x + 2] = src[3 * x];
    }
  }
  return image;
}

}  // namespace

// libjpeg-turbo's rows: straight from the DIB where it can read them as they
// are (24-bit BGR, 8-bit with the identity grey palette), else expanded.
void prepare_turbo_input(BenchImage& image, bool grey) {
  image.turbo_grey = grey;
  const bool direct = image.bits == 24 || (grey && image.bits == 8);
  // The row pointers run top-down and may point into pixels, so that vector must not be resized
  // afterwards. Moving the image is fine, since a moved vector keeps its buffer.
  image.turbo_rows.resize(static_cast<size_t>(image.height));
  if (direct) {
    for (int32_t y = 0; y < image.height; ++y) image.turbo_rows[static_cast<size_t>(y)] = dib_row(image, y);
    return;
  }
  image.turbo_expanded = true;
  const size_t channels = grey ? 1 : 3;
  const size_t row_bytes = static_cast<size_t>(image.width) * channels;
  image.turbo_pixels.resize(row_bytes * static_cast<size_t>(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = dib_row(image, y);
    uint8_t* out = image.turbo_pixels.data() + row_bytes * static_cast<size_t>(y);
    for (int32_t x = 0; x < image.width; ++x) {
      int index = 0;
      switch (image.bits) {
        case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15; break;
        default: index = row[x]; break;
      }
      // There is no range check, so the palette must cover every index in the rows.
      const RGBQUAD& q = image.palette[static_cast<size_t>(index)];
      if (grey) {
        out[x] = q.rgbGreen;
      } else {
        out[3 * x] = q.rgbBlue;
        out[3 * x + 1] = q.rgbGreen;
        out[3 * x + 2] = q.rgbRed;
      }
    }
    image.turbo_rows[static_cast<size_t>(y)] = out;
  }
}

std::vector<uint8_t> BenchImage::info() const {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(dib_bytes());
  h.biXPelsPerMeter = 2835;
  h.biYPelsPerMeter = 2835;
  // Header and palette back to back, as write_bmp puts them in the file: 1064 bytes with 256
  // colours.
  std::vector<uint8_t> out(40 + 4 * palette.size());
  std::memcpy(out.data(), &h, 40);
  if (!palette.empty()) std::memcpy(out.data() + 40, palette.data(), 4 * palette.size());
  return out;
}

std::vector<BenchImage> make_images(int32_t w, int32_t h) {
  std::vector<BenchImage> images;
  const std::vector<uint8_t> photo = photo_rgb(w, h, 2.5f, 1234);
  const std::vector<uint8_t> noisy = photo_rgb(w, h, 24.0f, 99);
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<uint8_t> grey(n);
  for (size_t i = 0; i < n; ++i) {
    // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and pure red
    // gives 76.
    grey[i] = static_cast<uint8_t>((299 * photo[3 * i] + 587 * photo[3 * i + 1] + 114 * photo[3 * i + 2] + 500) / 1000);
  }

  images.push_back(from_bgr("photo24", "24-bit BGR photo-like (gradients, edges, texture, sensor noise sigma 2.5)", w, h, photo));
  prepare_turbo_input(images.back(), false);

  images.push_back(from_bgr("noisy24", "24-bit BGR photo-like with heavy noise (sigma 24)", w, h, noisy));
  prepare_turbo_input(images.back(), false);

  {
    BenchImage image = blank("grey8", "8-bit, grey identity palette (greyscale job), same scene", w, h, 8);
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<BYTE>(i);
      image.palette.push_back({v, v, v, 0});
    }
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(dib_row(image, y), grey.data() + static_cast<size_t>(y) * static_cast<size_t>(w), static_cast<size_t>(w));
    }
    prepare_turbo_input(image, true);
    images.push_back(std::move(image));
  }
  {
    // 6 x 7 x 6 colour cube and four greys, ordered-dithered.
    BenchImage image = blank("pal8", "8-bit colour palette (6x7x6 cube, ordered dither)", w, h, 8);
    // The nesting order fixes the index as r * 42 + g * 6 + b, which the dithering below computes:
    // levels 2, 3 and 1 give 103.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b)
          image.palette.push_back({static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 255 / 6), static_cast<BYTE>(r * 51), 0});
    // These fill the palette up to 256. The dithering never picks them, as its highest index is 5
    // * 42 + 6 * 6 + 5 = 251.
    for (int i = 0; i < 4; ++i) {
      const auto v = static_cast<BYTE>(40 + 50 * i);
      image.palette.push_back({v, v, v, 0});
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = photo.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
        // The half step keeps t between 1/32 and 31/32, so channel values of 0 and 255 are never
        // pushed to another level.
        const float t = (static_cast<float>(bayer4[y & 3][x & 3]) + 0.5f) / 16.0f;
        set_index(image, x, y, dithered_level(p[0], 6, t) * 42 + dithered_level(p[1], 7, t) * 6 + dithered_level(p[2], 6, t));
      }
    prepare_turbo_input(image, false);
    images.push_back(std::move(image));
  }
  {
    // 2 x 4 x 2 colour cube, ordered-dithered.
    BenchImage image = blank("pal4", "4-bit colour palette (2x4x2 cube, ordered dither)", w, h, 4);
    // The index is r * 8 + g * 2 + b, at most 15, so it fits four bits.
    for (int r = 0; r < 2; ++r)
      for (int g = 0; g < 4; ++g)
        for (int b = 0; b < 2; ++b)
          image.palette.push_back({static_cast<BYTE>(b * 255), static_cast<BYTE>(g * 85), static_cast<BYTE>(r * 255), 0});
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = photo.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
        const float t = (static_cast<float>(bayer4[y & 3][x & 3]) + 0.5f) / 16.0f;
        set_index(image, x, y, dithered_level(p[0], 2, t) * 8 + dithered_level(p[1], 4, t) * 2 + dithered_level(p[2], 2, t));
      }
    prepare_turbo_input(image, false);
    images.push_back(std::move(image));
  }
  {
    BenchImage image = blank("bw1", "1-bit black/white (greyscale job), 8x8 ordered dither", w, h, 1);
    image.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int v = grey[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        // v * 64 / 255 runs from 0 to 64 against thresholds 0 to 63: 0 gives solid black, 255
        // solid white, and 128, which scales to 32, sets half of the pixels.
        set_index(image, x, y, v * 64 / 255 > bayer8(x, y) ? 1 : 0);
      }
    prepare_turbo_input(image, true);
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace bench
