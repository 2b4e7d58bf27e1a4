// The bitmaps the benchmark encodes: Windows DIBs for our plug-in (bottom-up,
// rows padded to 4 bytes, palette where there is one) and, for libjpeg-turbo,
// the same pixels in the row format it reads best.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_services.h"

namespace bench {

struct BenchImage {
  std::string name;         // short name used in benchmark names
  std::string description;  // one line for the report
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 24;
  std::vector<RGBQUAD> palette;  // 2^bits entries for 1, 4 and 8 bits
  std::vector<uint8_t> pixels;   // the DIB rows, bottom row first

  // libjpeg-turbo's input: one pointer per row, top row first, and the
  // colour space of those rows (JCS_EXT_BGR or JCS_GRAYSCALE).
  bool turbo_grey = false;
  bool turbo_expanded = false;           // pixels pre-expanded through the palette
  std::vector<uint8_t> turbo_pixels;     // the expanded rows, when turbo_expanded
  std::vector<const uint8_t*> turbo_rows;

  int32_t stride() const { return ((bits * width + 31) / 32) * 4; }
  size_t dib_bytes() const { return static_cast<size_t>(stride()) * static_cast<size_t>(height); }
  size_t turbo_bytes() const {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * (turbo_grey ? 1u : 3u);
  }
  // BITMAPINFOHEADER followed by the palette.
  std::vector<uint8_t> info() const;
};

// The benchmark's images, width x height pixels each.
std::vector<BenchImage> make_images(int32_t width, int32_t height);

// Sets libjpeg-turbo's rows: straight from the DIB where it reads them as
// they are (24-bit BGR; 8-bit with the identity grey palette when grey), else
// expanded through the palette.
void prepare_turbo_input(BenchImage& image, bool grey);

}  // namespace bench
