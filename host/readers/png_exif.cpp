#include "host/readers/png_exif.h"

#include <zlib.h>

#include <cstring>

namespace kvhost {
namespace {

constexpr uint64_t signature_bytes = 8;
// A chunk list longer than this before the pixels is not worth walking.
constexpr int max_chunks = 4096;
// iTXt keyword, terminator, uncompressed, method 0: then language and translated keyword.
constexpr char xmp_keyword[] = "XML:com.adobe.xmp";

uint32_t big_endian(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// The chunk's data, or nullopt when it cannot be read or its CRC is wrong.
std::optional<std::vector<uint8_t>> chunk_data(ByteSource& source, uint64_t at, const uint8_t* type, uint32_t length) {
  std::vector<uint8_t> data(length);
  uint8_t crc[4];
  if ((length > 0 && !source.read_at(at + 8, data.data(), length)) || !source.read_at(at + 8 + length, crc, 4)) {
    return std::nullopt;
  }
  uLong sum = crc32(0L, type, 4);
  sum = crc32(sum, data.data(), static_cast<uInt>(length));
  if (sum != big_endian(crc)) return std::nullopt;
  return data;
}

// The packet of an uncompressed XMP iTXt chunk; sets loss otherwise.
void take_xmp(const std::vector<uint8_t>& data, PngExif& found) {
  const size_t keyword = sizeof xmp_keyword;  // with its terminator
  if (data.size() < keyword + 2) return;
  if (data[keyword] != 0) {
    found.xmp_loss = "XMP (compressed in its iTXt chunk)";
    return;
  }
  // Past the language tag and the translated keyword, each ended by a zero.
  size_t at = keyword + 2;
  for (int field = 0; field < 2; ++field) {
    while (at < data.size() && data[at] != 0) ++at;
    if (at == data.size()) {
      found.xmp_loss = "XMP (its iTXt chunk is damaged)";
      return;
    }
    ++at;
  }
  found.xmp.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
}

}  // namespace

PngExif find_png_exif(ByteSource& source) {
  PngExif found;
  uint64_t at = signature_bytes;
  for (int chunk = 0; chunk < max_chunks; ++chunk) {
    uint8_t header[8];
    if (!source.read_at(at, header, sizeof header)) return found;
    const uint32_t length = big_endian(header);
    const uint8_t* type = header + 4;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return found;
    if (std::memcmp(type, "eXIf", 4) == 0 && found.bytes.empty() && !found.too_large && !found.damaged) {
      if (length > max_png_exif_bytes) {
        found.too_large = true;
      } else if (auto data = chunk_data(source, at, type, length)) {
        found.bytes = std::move(*data);
      } else {
        found.damaged = true;
      }
    } else if (std::memcmp(type, "iTXt", 4) == 0 && found.xmp.empty() && found.xmp_loss == nullptr) {
      uint8_t keyword[sizeof xmp_keyword] = {};
      if (length >= sizeof keyword && source.read_at(at + 8, keyword, sizeof keyword) &&
          std::memcmp(keyword, xmp_keyword, sizeof keyword) == 0) {
        if (length > max_png_xmp_chunk_bytes) {
          found.xmp_loss = "XMP (more than one JPEG segment holds)";
        } else if (auto data = chunk_data(source, at, type, length)) {
          take_xmp(*data, found);
        } else {
          found.xmp_loss = "XMP (its iTXt chunk is damaged)";
        }
      }
    }
    at += uint64_t{12} + length;  // length, type, data, CRC
  }
  return found;
}

}  // namespace kvhost
