/*
 * Turns a format description and a subclass's rows into what the plug-in takes: a packed bitmap
 * header with its palette, and blocks of rows. The constructor checks the sizes that the stride
 * and block arithmetic rely on. next_block then walks the image once from the top, having the
 * subclass's read_rows fill one reused buffer; there is no way back. The free functions help
 * readers build a format before construction.
 */
#include "host/readers/image_reader.h"

#include <algorithm>
#include <cstring>

#include "host/readers/input_error.h"

namespace kvhost {

std::string damage_recovered_note(const std::string& library_message) {
  return "damaged data recovered: " + library_message;
}

// Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes.
uint32_t row_stride(int32_t width, uint16_t bits) {
  return ((static_cast<uint32_t>(bits) * static_cast<uint32_t>(width) + 31u) / 32u) * 4u;
}

// Takes 64-bit values so that a reader can check a library's unsigned sizes before narrowing them
// to int32_t.
void check_dimensions(int64_t width, int64_t height) {
  if (width < 1 || height < 1) {
    throw InputError("bad image size " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (width > max_image_side || height > max_image_side) {
    throw InputError("image too large (" + std::to_string(width) + "x" + std::to_string(height) +
                     "); JPEG sides are at most " + std::to_string(max_image_side) + " pixels");
  }
}

std::vector<RGBQUAD> padded_palette(std::vector<RGBQUAD> entries, uint16_t bits) {
  entries.resize(size_t{1} << bits, RGBQUAD{0, 0, 0, 0});
  return entries;
}

std::vector<RGBQUAD> grey_palette() {
  std::vector<RGBQUAD> palette(256);
  for (size_t i = 0; i < palette.size(); ++i) {
    const auto level = static_cast<BYTE>(i);
    palette[i] = RGBQUAD{level, level, level, 0};
  }
  return palette;
}

ImageReader::ImageReader(ImageFormat format) : format_(std::move(format)) {
  check_dimensions(format_.width, format_.height);
  // A reader may pass 0 for an unknown density, as the JPEG reader does for a mere aspect ratio.
  if (format_.x_pels_per_metre <= 0) format_.x_pels_per_metre = default_pels_per_metre;
  if (format_.y_pels_per_metre <= 0) format_.y_pels_per_metre = default_pels_per_metre;
}

std::vector<uint8_t> ImageReader::bitmap_info() const {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = format_.width;
  header.biHeight = format_.height;
  header.biPlanes = 1;
  header.biBitCount = format_.bits;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(uint64_t{row_stride(format_.width, format_.bits)} *
                                          static_cast<uint64_t>(format_.height));
  header.biXPelsPerMeter = format_.x_pels_per_metre;
  header.biYPelsPerMeter = format_.y_pels_per_metre;
  header.biClrUsed = static_cast<DWORD>(format_.palette.size());
  std::vector<uint8_t> info(sizeof header + sizeof(RGBQUAD) * format_.palette.size());
  std::memcpy(info.data(), &header, sizeof header);
  if (!format_.palette.empty()) {
    std::memcpy(info.data() + sizeof header, format_.palette.data(), sizeof(RGBQUAD) * format_.palette.size());
  }
  return info;
}

void ImageReader::note_once(const std::string& note) {
  if (std::find(format_.notes.begin(), format_.notes.end(), note) == format_.notes.end()) format_.notes.push_back(note);
}

BlockView ImageReader::next_block(uint32_t max_rows) {
  const auto height = static_cast<uint32_t>(format_.height);
  // Height 10 with max_rows 4 gives 4, 4, 2, then 0. Raising max_rows to 1 keeps a count of 0
  // meaning the end.
  const uint32_t count = std::min(std::max(max_rows, 1u), height - next_row_);
  if (count == 0) return {nullptr, 0, stride()};
  const size_t bytes = size_t{count} * static_cast<size_t>(stride());
  // Only grows, so a shorter last block reuses the buffer; the returned view holds until the next
  // call.
  if (block_.size() < bytes) block_.assign(bytes, 0);
  read_rows(next_row_, count, block_.data());
  next_row_ += count;
  return {block_.data(), count, stride()};
}

}  // namespace kvhost
