// The rows of a TIFF page top first, as libtiff lays them out: packed
// samples, one row after the other. Three ways to get them: scan lines
// (strips), a row of tiles at a time, or libtiff's RGBA interface (8-bit
// R, G, B, A for every pixel, whatever the page holds).
#pragma once

#include <cstdint>
#include <memory>

#include "host/readers/tiff_handle.h"

namespace kvhost {

class TiffRows {
 public:
  virtual ~TiffRows() = default;
  // The next row; valid until the next call. Throws InputError.
  virtual const uint8_t* next_row() = 0;
};

// Throws InputError when a buffer would exceed what the host allows.
std::unique_ptr<TiffRows> tiff_scanlines(TiffHandle& tiff);
std::unique_ptr<TiffRows> tiff_tile_rows(TiffHandle& tiff);
std::unique_ptr<TiffRows> tiff_rgba_rows(TiffHandle& tiff);

}  // namespace kvhost
