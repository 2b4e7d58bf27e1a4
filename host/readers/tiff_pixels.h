// One bitmap row from the samples of a TIFF row in any layout the RGBA
// interface declines or loses precision on: grey, RGB, palette or CMYK
// pages of any sample encoding (tiff_samples.h), their samples together or
// each in its own plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/readers/tiff_samples.h"
#include "platform/win_services.h"

namespace kvhost {

enum class TiffColour {
  grey,     // 8-bit grey palette out; white_is_zero turns it round
  index,    // palette indices of at most 8 bits: 8-bit palette out
  palette,  // wider indices: 24-bit out through the colour map
  rgb,      // 24-bit out
  cmyk,     // 24-bit out, inks taken off white as libtiff's RGBA interface does
};

struct TiffPixelLayout {
  TiffColour colour = TiffColour::rgb;
  SampleEncoding encoding;
  uint16_t samples = 3;   // per pixel in the file, extra ones included
  bool separate = false;  // one plane per sample
  bool white_is_zero = false;
  std::vector<RGBQUAD> colour_map;  // for TiffColour::palette: 2^bits entries
};

// How many samples a row is made from (the first ones of each pixel).
uint16_t samples_used(TiffColour colour);

class TiffPixels {
 public:
  TiffPixels(TiffPixelLayout layout, uint32_t width) : layout_(std::move(layout)), reader_(layout_.encoding), width_(width) {}

  // planes: the row's one buffer (samples together), or one buffer per used
  // sample (separate planes).
  void convert(const uint8_t* const* planes, uint8_t* out) const;

 private:
  // Sample s of pixel x, as 0..255 or as a number.
  uint8_t level(const uint8_t* const* planes, size_t x, uint16_t s) const;
  uint64_t raw(const uint8_t* const* planes, size_t x, uint16_t s) const;

  TiffPixelLayout layout_;
  SampleReader reader_;
  uint32_t width_;
};

}  // namespace kvhost
