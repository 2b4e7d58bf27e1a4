#include "tests/support/jpeg_parts.h"

#include <cstddef>

namespace testhost {
namespace {

// Walks the marker segments from SOI on; calls on_segment(marker, payload
// start, payload end) for each, and returns the offset after the SOS
// segment (0 when none was found).
template <class OnSegment>
size_t walk_segments(const std::vector<uint8_t>& jpeg, OnSegment on_segment) {
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const uint8_t marker = jpeg[i + 1];
    const size_t length = size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    const size_t end = i + 2 + length;
    if (length < 2 || end > jpeg.size()) return 0;
    on_segment(marker, i + 4, end);
    if (marker == 0xDA) return end;
    i = end;
  }
  return 0;
}

}  // namespace

std::vector<uint8_t> scan_data(const std::vector<uint8_t>& jpeg) {
  const size_t start = walk_segments(jpeg, [](uint8_t, size_t, size_t) {});
  if (start == 0) return {};
  // Entropy-coded data holds 0xFF only stuffed (0xFF 0x00): the first
  // 0xFF 0xD9 after it is the EOI marker.
  for (size_t i = start; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xD9) {
      return {jpeg.begin() + static_cast<std::ptrdiff_t>(start), jpeg.begin() + static_cast<std::ptrdiff_t>(i)};
    }
  }
  return {};
}

std::vector<uint8_t> quantisation_tables(const std::vector<uint8_t>& jpeg) {
  std::vector<uint8_t> tables;
  walk_segments(jpeg, [&](uint8_t marker, size_t from, size_t to) {
    if (marker != 0xDB) return;
    // Each table: its precision and number byte, then 64 entries.
    for (size_t t = from; t + 65 <= to; t += 65) {
      tables.insert(tables.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(t) + 1,
                    jpeg.begin() + static_cast<std::ptrdiff_t>(t) + 65);
    }
  });
  return tables;
}

}  // namespace testhost
