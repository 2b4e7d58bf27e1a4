/*
 * Turns an image's EXIF block and ICC profile into JPEG marker segments laid end to end in one
 * byte vector, EXIF first. Each segment starts with its marker and length, and the appends that
 * follow must add up to exactly the payload announced. A block too large to carry adds a line to
 * the losses instead of bytes, so the other one still gets through.
 */
#include "host/metadata_segments.h"

#include <algorithm>
#include <cstring>

namespace kvhost {
namespace {

constexpr uint8_t app1 = 0xE1;
constexpr uint8_t app2 = 0xE2;
constexpr size_t max_icc_segments = 255;  // the count is one byte

// By resize and memcpy: GCC 12 sees overflows that are not there in vector
// inserts of short arrays.
void append(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) {
  const size_t at = out.size();
  out.resize(at + count);
  if (count > 0) std::memcpy(out.data() + at, bytes, count);
}

// The length field has two bytes, so payload may be at most 65533. Both callers' limits land
// exactly there: 6 + 65527 for EXIF, 12 + 2 + 65519 for ICC.
void begin_segment(std::vector<uint8_t>& out, uint8_t marker, size_t payload) {
  const size_t length = payload + 2;  // the length counts itself
  const uint8_t head[4] = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
  append(out, head, sizeof head);
}

}  // namespace

MetadataSegments metadata_segments(const ImageMetadata& metadata) {
  MetadataSegments result;
  std::vector<uint8_t>& out = result.bytes;
  if (!metadata.exif.empty()) {
    if (metadata.exif.size() > max_exif_bytes) {
      result.losses.push_back("EXIF (" + std::to_string(metadata.exif.size()) +
                              " bytes, more than one JPEG segment holds)");
    } else {
      static constexpr uint8_t prefix[] = {'E', 'x', 'i', 'f', 0, 0};
      begin_segment(out, app1, sizeof prefix + metadata.exif.size());
      append(out, prefix, sizeof prefix);
      append(out, metadata.exif.data(), metadata.exif.size());
    }
  }
  const std::vector<uint8_t>& profile = metadata.icc_profile;
  if (!profile.empty()) {
    // Rounds up: 65519 bytes make one segment, 65520 make two.
    const size_t segments = (profile.size() + icc_bytes_per_segment - 1) / icc_bytes_per_segment;
    if (segments > max_icc_segments) {
      result.losses.push_back("ICC profile (" + std::to_string(profile.size()) +
                              " bytes, more than 255 JPEG segments hold)");
      // Any EXIF segment already in the result is kept.
      return result;
    }
    static constexpr uint8_t name[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    for (size_t i = 0; i < segments; ++i) {
      const size_t start = i * icc_bytes_per_segment;
      // The last segment takes whatever remains.
      const size_t bytes = std::min(icc_bytes_per_segment, profile.size() - start);
      begin_segment(out, app2, sizeof name + 2 + bytes);
      append(out, name, sizeof name);
      const uint8_t numbering[2] = {static_cast<uint8_t>(i + 1), static_cast<uint8_t>(segments)};
      append(out, numbering, sizeof numbering);
      append(out, profile.data() + start, bytes);
    }
  }
  return result;
}

}  // namespace kvhost
