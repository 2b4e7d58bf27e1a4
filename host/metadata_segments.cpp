#include "host/metadata_segments.h"

#include <algorithm>

namespace kvhost {
namespace {

constexpr uint8_t app1 = 0xE1;
constexpr uint8_t app2 = 0xE2;
constexpr size_t max_icc_segments = 255;  // the count is one byte

void begin_segment(std::vector<uint8_t>& out, uint8_t marker, size_t payload) {
  const size_t length = payload + 2;  // the length counts itself
  out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)});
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
      out.insert(out.end(), std::begin(prefix), std::end(prefix));
      out.insert(out.end(), metadata.exif.begin(), metadata.exif.end());
    }
  }
  const std::vector<uint8_t>& profile = metadata.icc_profile;
  if (!profile.empty()) {
    const size_t segments = (profile.size() + icc_bytes_per_segment - 1) / icc_bytes_per_segment;
    if (segments > max_icc_segments) {
      result.losses.push_back("ICC profile (" + std::to_string(profile.size()) +
                              " bytes, more than 255 JPEG segments hold)");
      return result;
    }
    static constexpr uint8_t name[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    for (size_t i = 0; i < segments; ++i) {
      const size_t start = i * icc_bytes_per_segment;
      const size_t bytes = std::min(icc_bytes_per_segment, profile.size() - start);
      begin_segment(out, app2, sizeof name + 2 + bytes);
      out.insert(out.end(), std::begin(name), std::end(name));
      out.push_back(static_cast<uint8_t>(i + 1));
      out.push_back(static_cast<uint8_t>(segments));
      out.insert(out.end(), profile.begin() + static_cast<std::ptrdiff_t>(start),
                 profile.begin() + static_cast<std::ptrdiff_t>(start + bytes));
    }
  }
  return result;
}

}  // namespace kvhost
