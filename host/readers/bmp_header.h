// The headers of a BMP file, read and checked against the file's size before
// a single pixel is touched.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/readers/byte_source.h"
#include "platform/win_services.h"

namespace kvhost {

// Compression values beyond the ones win_services.h names.
inline constexpr uint32_t bmp_jpeg = 4;
inline constexpr uint32_t bmp_png = 5;
inline constexpr uint32_t bmp_alpha_bitfields = 6;

struct BmpLayout {
  uint32_t header_size = 0;  // 12, 40, 52, 56, 108 or 124
  int32_t width = 0;
  int32_t height = 0;        // always positive; see top_down
  bool top_down = false;
  uint16_t bits = 0;         // 1, 4, 8, 16, 24 or 32
  uint32_t compression = BI_RGB;
  std::array<uint32_t, 3> masks{};  // red, green, blue, for 16 and 32 bits
  uint32_t alpha_mask = 0;          // bit fields with alpha (V4/V5 or BI_ALPHABITFIELDS); 0: none
  bool bad_alpha_mask = false;      // one was given, but with gaps, overlapping or too wide: ignored
  std::vector<RGBQUAD> palette;     // as stored (2^bits at most), not padded
  int32_t x_pels_per_metre = 0;
  int32_t y_pels_per_metre = 0;
  uint64_t pixel_offset = 0;
  uint64_t pixel_bytes = 0;  // bytes of pixel data the rows take (RLE: what the file holds)
  uint32_t file_stride = 0;  // bytes per stored row (uncompressed)
};

// Throws InputError naming what is wrong: not a BMP, an unsupported variant,
// sizes that overflow or do not fit the file.
BmpLayout read_bmp_layout(ByteSource& source);

}  // namespace kvhost
