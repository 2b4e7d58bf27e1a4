// One bitmap row from the samples of a TIFF row in any layout the RGBA
// interface declines or loses precision on: grey, RGB, palette or CMYK
// pages of any sample encoding (tiff_samples.h), their samples together or
// each in its own plane. CMYK comes out as 8-bit inks for the colour
// conversion (colour_conversion.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/readers/tiff_samples.h"
#include "host/readers/transparency.h"
#include "platform/win_services.h"

namespace kvhost {

enum class TiffColour {
  grey,     // 8-bit grey palette out; white_is_zero turns it round
  index,    // palette indices of at most 8 bits: 8-bit palette out
  palette,  // wider indices: 24-bit out through the colour map
  rgb,      // 24-bit out
  cmyk,     // 8-bit C, M, Y, K out, 4 bytes a pixel, for the colour conversion
};

struct TiffPixelLayout {
  TiffColour colour = TiffColour::rgb;
  SampleEncoding encoding;
  uint16_t samples = 3;   // per pixel in the file, extra ones included
  bool separate = false;  // one plane per sample
  bool white_is_zero = false;
  std::vector<RGBQUAD> colour_map;  // for TiffColour::palette: 2^bits entries
  // Grey or RGB with alpha: its sample in each pixel (its plane), or -1;
  // flattened onto the background, grey then out as 24-bit unless the
  // background is grey.
  int alpha_sample = -1;
  bool premultiplied = false;
  Background background;
};

// How many samples (or separate planes) a row is made from: the first ones
// of each pixel, up to alpha.
uint16_t samples_used(const TiffPixelLayout& layout);

class TiffPixels {
 public:
  TiffPixels(TiffPixelLayout layout, uint32_t width) : layout_(std::move(layout)), reader_(layout_.encoding), width_(width) {}

  // planes: the row's one buffer (samples together), or one buffer per used
  // sample (separate planes). True when a pixel was less than opaque.
  bool convert(const uint8_t* const* planes, uint8_t* out) const;

 private:
  // Sample s of pixel x, as 0..255 or as a number.
  uint8_t level(const uint8_t* const* planes, size_t x, uint16_t s) const;
  uint64_t raw(const uint8_t* const* planes, size_t x, uint16_t s) const;
  bool flatten(const uint8_t* const* planes, uint8_t* out) const;

  TiffPixelLayout layout_;
  SampleReader reader_;
  uint32_t width_;
};

}  // namespace kvhost
