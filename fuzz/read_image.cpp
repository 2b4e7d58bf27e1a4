#include "fuzz/read_image.h"

#include <cstring>
#include <exception>
#include <vector>

#include "host/readers/bmp_header.h"
#include "host/readers/input_error.h"
#include "host/readers/open_image.h"

namespace kvfuzz {
namespace {

// A few bytes of RLE data or an interlaced PNG header may legitimately
// describe gigabytes of pixels. That is slow to decode, not a fault, so the
// fuzzer leaves images larger than this alone.
constexpr uint64_t max_area = uint64_t{1} << 22;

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
    auto be32 = [&](size_t at) {
      return uint64_t(data[at]) << 24 | uint64_t(data[at + 1]) << 16 | uint64_t(data[at + 2]) << 8 | data[at + 3];
    };
    return be32(16) * be32(20);
  }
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
