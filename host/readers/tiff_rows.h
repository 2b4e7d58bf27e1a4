// The rows of a TIFF page top first, as libtiff lays them out: packed
// samples, one row after the other. Four ways to get them: scan lines
// (strips), a plane's strips whole, a row of tiles at a time, or libtiff's
// RGBA interface (8-bit R, G, B, A for every pixel, whatever the page holds).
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
// Of one plane (its samples alone) when planes are separate, else plane 0.
std::unique_ptr<TiffRows> tiff_tile_rows(TiffHandle& tiff, uint16_t plane = 0);
// Whole strips of one plane, a strip at a time: scan lines of separate
// planes would make libtiff decode each strip again for every plane.
std::unique_ptr<TiffRows> tiff_plane_strip_rows(TiffHandle& tiff, uint16_t plane);
std::unique_ptr<TiffRows> tiff_rgba_rows(TiffHandle& tiff);

}  // namespace kvhost
