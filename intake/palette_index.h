// The palette index of pixel j of a scan line, for each palette depth.
#pragma once

#include <cstdint>

// 1 bit: pixel k of a byte is bit 7 - k.
inline int index_1bit(const uint8_t* source, int32_t j) { return (source[j >> 3] >> (7 - (j & 7))) & 1; }
// 4 bits: the left pixel in the high nibble.
inline int index_4bit(const uint8_t* source, int32_t j) {
  return (j & 1) == 0 ? source[j >> 1] >> 4 : source[j >> 1] & 0x0F;
}
inline int index_8bit(const uint8_t* source, int32_t j) { return source[j]; }

using PaletteIndex = int (*)(const uint8_t*, int32_t);

// Runs on_palette.operator()<Index>() with the index of the job's palette
// depth (palette_size 2, 16 or 256), or on_bgr() for 24-bit rows.
template <class OnPalette, class OnBgr>
void by_pixel_format(int32_t palette_size, OnPalette on_palette, OnBgr on_bgr) {
  switch (palette_size) {
    case 2:
      on_palette.template operator()<index_1bit>();
      break;
    case 16:
      on_palette.template operator()<index_4bit>();
      break;
    case 256:
      on_palette.template operator()<index_8bit>();
      break;
    default:
      on_bgr();
      break;
  }
}
