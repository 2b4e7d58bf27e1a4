// The segments the host adds to the plug-in's stream, right after its APP0,
// always in this order: EXIF as one APP1 "Exif" segment, XMP as one APP1
// segment of Adobe's name, an ICC profile as APP2 "ICC_PROFILE" segments
// numbered from 1, Photoshop's resources (IPTC) as one APP13 "Photoshop
// 3.0" segment, then each comment as a COM segment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/readers/image_reader.h"

namespace kvhost {

// The most profile bytes one APP2 segment holds: 65535 less the length
// field, the 12-byte name and the sequence number and count.
inline constexpr size_t icc_bytes_per_segment = 65519;
// The most EXIF bytes one APP1 segment holds, after "Exif\0\0".
inline constexpr size_t max_exif_bytes = 65527;
// After the length field and the 29-byte name "http://ns.adobe.com/xap/1.0/\0".
inline constexpr size_t max_xmp_bytes = 65504;
// After the length field and "Photoshop 3.0\0".
inline constexpr size_t max_photoshop_bytes = 65519;
// After the length field.
inline constexpr size_t max_comment_bytes = 65533;

// Kinds of metadata that --strip=LIST removes, as bits.
enum MetadataKind : uint32_t {
  metadata_gps = 1,
  metadata_exif = 2,
  metadata_icc = 4,
  metadata_xmp = 8,
  metadata_iptc = 16,
  metadata_comment = 32,
};

// "gps,exif,...": the kinds named; nullopt when a name is not one of them.
std::optional<uint32_t> parse_metadata_kinds(const std::string& list);

struct MetadataSegments {
  std::vector<uint8_t> bytes;       // whole segments, markers included
  std::vector<std::string> losses;  // what could not be carried, and why
};

// Without the kinds in removed (said neither: the user asked for it).
MetadataSegments metadata_segments(const ImageMetadata& metadata, uint32_t removed = 0);

}  // namespace kvhost
