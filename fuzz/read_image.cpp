#include "fuzz/read_image.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "host/readers/bmp_header.h"
#include "host/readers/input_error.h"
#include "host/readers/open_image.h"
#include "host/readers/tiff_handle.h"

namespace kvfuzz {
namespace {

// A few bytes of RLE data, an interlaced PNG or GIF header or a progressive
// JPEG header may legitimately describe gigabytes of pixels. That is slow
// to decode, not a fault, so the fuzzer leaves images larger than this alone.
constexpr uint64_t max_area = uint64_t{1} << 22;

uint64_t be16(const uint8_t* at) { return uint64_t(at[0]) << 8 | at[1]; }
uint64_t le16(const uint8_t* at) { return uint64_t(at[1]) << 8 | at[0]; }

// The first frame header's sides (any SOFn but DHT, JPG and DAC, which
// share its range of markers).
uint64_t jpeg_area(const uint8_t* data, size_t size) {
  for (size_t at = 2; at + 9 <= size && data[at] == 0xFF; at += 2 + be16(data + at + 2)) {
    const uint8_t marker = data[at + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return be16(data + at + 5) * be16(data + at + 7);
    }
  }
  return 0;
}

// The larger of the logical screen and the first frame: the reader decodes
// the frame (an interlaced one whole) and hands out the screen.
uint64_t gif_area(const uint8_t* data, size_t size) {
  const uint64_t screen = le16(data + 6) * le16(data + 8);
  size_t at = 13 + ((data[10] & 0x80) != 0 ? 3 * (size_t{2} << (data[10] & 7)) : 0);
  while (at < size && data[at] == 0x21) {  // extensions: label, then sub-blocks to an empty one
    at += 2;
    while (at < size && data[at] != 0) at += 1 + size_t{data[at]};
    ++at;
  }
  if (at + 9 > size || data[at] != 0x2C) return screen;
  return std::max(screen, le16(data + at + 5) * le16(data + at + 7));
}

uint64_t tiff_area(kvhost::ByteSource& source) {
  try {
    kvhost::TiffHandle tiff(source);
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    return uint64_t{width} * height;
  } catch (const kvhost::InputError&) {
    return 0;  // refused anyway; let the reader say so
  }
}

uint64_t declared_area(kvhost::ByteSource& source, const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    try {
      const kvhost::BmpLayout layout = kvhost::read_bmp_layout(source);
      return uint64_t(layout.width) * uint64_t(layout.height);
    } catch (const kvhost::InputError&) {
      return 0;  // refused anyway; let the reader say so
    }
  }
  static constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 24 && std::memcmp(data, png_signature, 8) == 0) {
    return (be16(data + 16) << 16 | be16(data + 18)) * (be16(data + 20) << 16 | be16(data + 22));
  }
  if (size >= 13 && std::memcmp(data, "GIF", 3) == 0) return gif_area(data, size);
  if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8) return jpeg_area(data, size);
  if (size >= 4 && (std::memcmp(data, "II", 2) == 0 || std::memcmp(data, "MM", 2) == 0)) return tiff_area(source);
  return 0;  // PNM: the samples must be in the file, so its size bounds the work
}

}  // namespace

bool read_whole_image(const uint8_t* data, size_t size) {
  kvhost::MemorySource source(std::vector<uint8_t>(data, data + size), "fuzz input");
  if (declared_area(source, data, size) > max_area) return false;
  try {
    auto reader = kvhost::open_image(source);
    // Odd block sizes, so that blocks end anywhere in the image.
    const uint32_t rows = 1 + (size % 7);
    while (reader->next_block(rows).count != 0) {
    }
    (void)reader->bitmap_info();
    return true;
  } catch (const kvhost::InputError&) {
    return false;  // a refusal with a message: what damaged input should get
  }
}

}  // namespace kvfuzz
