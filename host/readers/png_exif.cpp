/*
 * Steps from chunk header to chunk header with small reads, so pixel data and unrelated chunks are
 * never loaded. The search ends at the first eXIf, IDAT or IEND, at a failed read or at the chunk
 * limit.
 */
#include "host/readers/png_exif.h"

#include <cstring>

namespace kvhost {
namespace {

constexpr uint64_t signature_bytes = 8;
// A chunk list longer than this before the pixels is not worth walking.
constexpr int max_chunks = 4096;

uint32_t big_endian(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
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
    if (std::memcmp(type, "eXIf", 4) == 0) {
      if (length > max_png_exif_bytes) {
        found.too_large = true;
        return found;
      }
      found.bytes.resize(length);
      if (length > 0 && !source.read_at(at + 8, found.bytes.data(), length)) found.bytes.clear();
      return found;
    }
    // IHDR at 8 with length 13 puts the next header at 33. The sum is 64-bit: 4096 steps of at
    // most 2^32 + 11 bytes cannot overflow it.
    at += uint64_t{12} + length;  // length, type, data, CRC
  }
  return found;
}

}  // namespace kvhost
