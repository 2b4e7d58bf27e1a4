// Writers of the input formats xdlhost reads, for test files of every
// variant. Each returns the whole file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/support/picture.h"

namespace hosttest {

using Bytes = std::vector<uint8_t>;

enum class BmpCompression : uint32_t { rgb = 0, rle8 = 1, rle4 = 2, bitfields = 3 };

struct BmpSpec {
  uint16_t bits = 24;          // 1, 4, 8 (palette pictures), 16, 24, 32
  uint32_t header_size = 40;   // 12, 40, 108 or 124
  bool top_down = false;
  BmpCompression compression = BmpCompression::rgb;
  std::array<uint32_t, 3> masks{};  // red, green, blue, with bitfields
};

Bytes bmp_file(const Picture& picture, const BmpSpec& spec);

// Byte offsets in a BMP written with a 40-byte or larger header.
inline constexpr size_t bmp_offset_pixels = 10;
inline constexpr size_t bmp_offset_width = 18;
inline constexpr size_t bmp_offset_height = 22;
inline constexpr size_t bmp_offset_bits = 28;
inline constexpr size_t bmp_offset_compression = 30;
inline constexpr size_t bmp_offset_colours_used = 46;
// The BMP with its pixel data replaced (for hand-made RLE data); the stated
// image size is cleared so that the data runs to the end of the file.
Bytes with_pixel_data(Bytes bmp, const Bytes& data);

void put32(Bytes& bytes, size_t offset, uint32_t value);
void put16(Bytes& bytes, size_t offset, uint16_t value);

// P5 from a grey picture's indices, P6 from the pixels; 16-bit samples
// (v * 257) when maxval is above 255.
Bytes pnm_file(const Picture& picture, bool grey, uint32_t maxval = 255);
// The samples a PNM of the picture holds, in order: indices for grey, R G B.
std::vector<uint8_t> pnm_levels(const Picture& picture, bool grey);

enum class PngKind { rgb, rgb_alpha, grey, grey_alpha, palette };
struct PngSpec {
  PngKind kind = PngKind::rgb;
  int bit_depth = 8;  // 16 for rgb/grey kinds: samples v * 257
  bool interlaced = false;
  Bytes icc_profile = {};  // as iCCP
  bool opaque = false;     // alpha kinds: every alpha 255 (else ramps across the image)
  Bytes exif = {};         // as eXIf
};
// The alpha png_file gives pixel (x, y) of an alpha kind that is not opaque.
uint8_t png_alpha_at(PngKind kind, int x, int y);
Bytes png_file(const Picture& picture, const PngSpec& spec);

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);

}  // namespace hosttest
