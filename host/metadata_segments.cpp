/*
 * Turns an image's metadata into one run of finished JPEG marker segments, with a line of text for
 * what had to be left out. metadata_segments takes the kinds in a fixed order and passes those not
 * removed to helpers that append to the same result. A body too long for its segment is reported
 * and dropped whole, never cut; only an ICC profile is spread over several. parse_metadata_kinds
 * makes the bit set of kinds to skip.
 */
#include "host/metadata_segments.h"

#include <algorithm>
#include <cstring>

#include "host/exif_edit.h"

namespace kvhost {
namespace {

constexpr uint8_t app1 = 0xE1;
constexpr uint8_t app2 = 0xE2;
constexpr uint8_t app13 = 0xED;
constexpr uint8_t com = 0xFE;
constexpr size_t max_icc_segments = 255;  // the count is one byte

// By resize and memcpy: GCC 12 sees overflows that are not there in vector
// inserts of short arrays.
void append(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) {
  const size_t at = out.size();
  out.resize(at + count);
  // An empty vector's data() may be null, which memcpy does not accept even for a count of 0.
  if (count > 0) std::memcpy(out.data() + at, bytes, count);
}

// Callers keep payload at 65533 or less: a greater one would lose its high bits in the casts. A
// 300-byte comment has length 302, so its head is FF FE 01 2E.
void begin_segment(std::vector<uint8_t>& out, uint8_t marker, size_t payload) {
  const size_t length = payload + 2;  // the length counts itself
  const uint8_t head[4] = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
  append(out, head, sizeof head);
}

// One segment of a name and a body, or a loss when the body is too long.
template <size_t N>
void named_segment(MetadataSegments& result, uint8_t marker, const uint8_t (&name)[N],
                   const std::vector<uint8_t>& body, size_t most, const char* what) {
  if (body.empty()) return;
  if (body.size() > most) {
    result.losses.push_back(std::string(what) + " (" + std::to_string(body.size()) +
                            " bytes, more than one JPEG segment holds)");
    return;
  }
  // N counts the name's closing zero too, so "Photoshop 3.0" takes 14: with 65519 bytes of body
  // and the length field that makes exactly 65535.
  begin_segment(result.bytes, marker, N + body.size());
  append(result.bytes, name, N);
  append(result.bytes, body.data(), body.size());
}

void icc_segments(MetadataSegments& result, const std::vector<uint8_t>& profile) {
  if (profile.empty()) return;
  // Rounds up: 65520 bytes need two segments, the second with a single byte. 255 segments hold
  // 16707345 bytes.
  const size_t segments = (profile.size() + icc_bytes_per_segment - 1) / icc_bytes_per_segment;
  if (segments > max_icc_segments) {
    result.losses.push_back("ICC profile (" + std::to_string(profile.size()) +
                            " bytes, more than 255 JPEG segments hold)");
    return;
  }
  static constexpr uint8_t name[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  for (size_t i = 0; i < segments; ++i) {
    const size_t start = i * icc_bytes_per_segment;
    const size_t bytes = std::min(icc_bytes_per_segment, profile.size() - start);
    begin_segment(result.bytes, app2, sizeof name + 2 + bytes);
    append(result.bytes, name, sizeof name);
    const uint8_t numbering[2] = {static_cast<uint8_t>(i + 1), static_cast<uint8_t>(segments)};
    append(result.bytes, numbering, sizeof numbering);
    append(result.bytes, profile.data() + start, bytes);
  }
}

}  // namespace

std::optional<uint32_t> parse_metadata_kinds(const std::string& list) {
  static const std::pair<const char*, uint32_t> names[] = {
      {"gps", metadata_gps},   {"exif", metadata_exif}, {"icc", metadata_icc},
      {"xmp", metadata_xmp},   {"iptc", metadata_iptc}, {"comment", metadata_comment}};
  uint32_t kinds = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    // "gps,icc" gives 1 | 4 = 5. An empty list or a comma at the end yields an empty name, which
    // matches nothing and so refuses the whole list.
    const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto* found = std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return name == n.first; });
    if (found == std::end(names)) return std::nullopt;
    kinds |= found->second;
    if (comma == std::string::npos) return kinds;
    start = comma + 1;
  }
}

MetadataSegments metadata_segments(const ImageMetadata& metadata, uint32_t removed) {
  MetadataSegments result;
  if ((removed & metadata_exif) == 0 && !metadata.exif.empty()) {
    std::vector<uint8_t> exif = metadata.exif;
    // When GPS cannot be removed, the whole EXIF block goes rather than carry what the user asked
    // to leave out. The emptied copy then makes named_segment return without a second loss.
    if ((removed & metadata_gps) != 0 && !remove_gps(exif)) {
      result.losses.push_back("EXIF (its structure cannot be walked to remove GPS)");
      exif.clear();
    }
    static constexpr uint8_t prefix[] = {'E', 'x', 'i', 'f', 0, 0};
    named_segment(result, app1, prefix, exif, max_exif_bytes, "EXIF");
  }
  if ((removed & metadata_xmp) == 0) {
    static constexpr uint8_t name[] = "http://ns.adobe.com/xap/1.0/";  // with its terminator
    named_segment(result, app1, name, metadata.xmp, max_xmp_bytes, "XMP");
  }
  if ((removed & metadata_icc) == 0) icc_segments(result, metadata.icc_profile);
  if ((removed & metadata_iptc) == 0) {
    static constexpr uint8_t name[] = "Photoshop 3.0";
    named_segment(result, app13, name, metadata.photoshop, max_photoshop_bytes, "IPTC and Photoshop resources");
  }
  if ((removed & metadata_comment) == 0) {
    for (const std::vector<uint8_t>& comment : metadata.comments) {
      if (comment.size() > max_comment_bytes) {
        result.losses.push_back("a comment (" + std::to_string(comment.size()) + " bytes, more than a segment holds)");
        continue;
      }
      // An empty comment still gets its segment, FF FE 00 02, where named_segment would skip an
      // empty body.
      begin_segment(result.bytes, com, comment.size());
      append(result.bytes, comment.data(), comment.size());
    }
  }
  return result;
}

}  // namespace kvhost
