// The segments the host adds to the plug-in's stream, right after its APP0:
// EXIF as one APP1 "Exif" segment, an ICC profile as APP2 "ICC_PROFILE"
// segments numbered from 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/readers/image_reader.h"

namespace kvhost {

// The most profile bytes one APP2 segment holds: 65535 less the length
// field, the 12-byte name and the sequence number and count.
inline constexpr size_t icc_bytes_per_segment = 65519;
// The most EXIF bytes one APP1 segment holds, after "Exif\0\0".
inline constexpr size_t max_exif_bytes = 65527;

struct MetadataSegments {
  std::vector<uint8_t> bytes;       // whole segments, markers included
  std::vector<std::string> losses;  // what could not be carried, and why
};

MetadataSegments metadata_segments(const ImageMetadata& metadata);

}  // namespace kvhost
