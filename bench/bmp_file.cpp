/*
 * Moves bitmaps between BMP files and BenchImage. Reading takes the whole file into memory, checks
 * the headers, copies out palette and rows, and then lets prepare_turbo_input set up
 * libjpeg-turbo's view of them. Writing puts a 14-byte file header in front of what
 * BenchImage::info returns and the stored rows. A failed read ends the program with status 2,
 * while a failed write is reported to the caller.
 */
#include "bench/bmp_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

constexpr size_t file_header_bytes = 14;

[[noreturn]] void fail(const std::string& path, const char* why) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), why);
  std::exit(2);
}

// Built from single bytes, so neither the machine's byte order nor the alignment of the field in
// the file matters. Bytes 36 04 00 00 give 1078.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool identity_grey(const std::vector<RGBQUAD>& palette) {
  if (palette.size() != 256) return false;
  for (size_t i = 0; i < 256; ++i) {
    const RGBQUAD& q = palette[i];
    if (q.rgbRed != i || q.rgbGreen != i || q.rgbBlue != i) return false;
  }
  return true;
}

}  // namespace

BenchImage read_bmp(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) fail(path, "cannot open");
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  // The length is tested first; from here on the signature, the offset field at byte 10 and the
  // 40-byte header are known to lie inside the buffer.
  if (bytes.size() < file_header_bytes + 40 || bytes[0] != 'B' || bytes[1] != 'M') fail(path, "not a BMP file");

  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes.data() + file_header_bytes, sizeof header);
  if (header.biSize != 40 || header.biCompression != BI_RGB || header.biHeight <= 0) {
    fail(path, "not an uncompressed bottom-up BMP with a 40-byte header");
  }
  BenchImage image;
  const size_t slash = path.find_last_of("/\\");
  image.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (image.name.size() > 4 && image.name.compare(image.name.size() - 4, 4, ".bmp") == 0) image.name.resize(image.name.size() - 4);
  image.description = path;
  image.width = header.biWidth;
  image.height = header.biHeight;
  image.bits = header.biBitCount;
  if (image.bits != 1 && image.bits != 4 && image.bits != 8 && image.bits != 24) fail(path, "unsupported depth");
  if (image.bits != 24) {
    // Zero colours used means a full table, 16 entries for 4 bits. The palette is always made full
    // size, with black behind the entries read, so any index found in the rows has one.
    const size_t entries = header.biClrUsed != 0 ? header.biClrUsed : size_t{1} << image.bits;
    image.palette.assign(size_t{1} << image.bits, RGBQUAD{0, 0, 0, 0});
    const size_t at = file_header_bytes + 40;
    if (entries > image.palette.size() || at + 4 * entries > bytes.size()) fail(path, "bad palette");
    std::memcpy(image.palette.data(), bytes.data() + at, 4 * entries);
  }
  // The row offset is read, not computed, so a gap after the palette is accepted.
  const size_t offset = le32(bytes.data() + 10);
  if (offset + image.dib_bytes() > bytes.size()) fail(path, "file too short for its rows");
  image.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      bytes.begin() + static_cast<std::ptrdiff_t>(offset + image.dib_bytes()));
  const bool grey = image.bits == 1 || identity_grey(image.palette);
  image.description += grey ? " (grey)" : " (colour)";
  // Comes last, since the rows it sets up may point into pixels.
  prepare_turbo_input(image, grey);
  return image;
}

bool write_bmp(const std::string& path, const BenchImage& image) {
  const std::vector<uint8_t> info = image.info();
  uint8_t file_header[file_header_bytes] = {'B', 'M'};
  const size_t offset = file_header_bytes + info.size();
  put32(file_header + 2, static_cast<uint32_t>(offset + image.dib_bytes()));
  put32(file_header + 10, static_cast<uint32_t>(offset));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(file_header, 1, sizeof file_header, file) == sizeof file_header &&
            std::fwrite(info.data(), 1, info.size(), file) == info.size() &&
            std::fwrite(image.pixels.data(), 1, image.pixels.size(), file) == image.pixels.size();
  // fclose comes first in the expression, so the file is closed even after a failed write, and a
  // failure to flush also gives false.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

}  // namespace bench
