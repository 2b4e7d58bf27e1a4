// A PNG's eXIf chunk and its XMP (an iTXt chunk of Adobe's keyword), found
// by walking the chunk headers before the pixels. libpng is told to skip
// both, since it would allocate whatever length the chunk claims; here
// only chunks that fit a JPEG segment are read, and their CRC is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/readers/byte_source.h"

namespace kvhost {

// The most EXIF bytes taken from a PNG: what one JPEG APP1 segment holds
// after its "Exif\0\0".
inline constexpr uint32_t max_png_exif_bytes = 65527;
// The most iTXt bytes read for XMP: its keyword and fields, then a packet
// of at most what one JPEG APP1 segment holds after Adobe's name.
inline constexpr uint32_t max_png_xmp_chunk_bytes = 65504 + 64;

struct PngExif {
  std::vector<uint8_t> bytes;  // empty: none, too large or damaged
  bool too_large = false;
  bool damaged = false;         // a CRC that does not match: not carried
  std::vector<uint8_t> xmp;     // the XMP packet; empty: none or not carried
  const char* xmp_loss = nullptr;  // why an XMP chunk there is not carried
};

// Never throws for damage: a broken chunk list ends the search (libpng
// reports the damage when it reads the file).
PngExif find_png_exif(ByteSource& source);

}  // namespace kvhost
