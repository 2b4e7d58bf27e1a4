// A PNG's eXIf chunk, found by walking the chunk headers before the pixels.
// libpng is told to skip eXIf, since it would allocate whatever length the
// chunk claims; here only a chunk that fits a JPEG segment is read.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/readers/byte_source.h"

namespace kvhost {

// The most EXIF bytes taken from a PNG: what one JPEG APP1 segment holds
// after its "Exif\0\0".
inline constexpr uint32_t max_png_exif_bytes = 65527;

struct PngExif {
  std::vector<uint8_t> bytes;  // empty: none, or too large
  bool too_large = false;
};

// Never throws for damage: a broken chunk list ends the search (libpng
// reports the damage when it reads the file).
PngExif find_png_exif(ByteSource& source);

}  // namespace kvhost
