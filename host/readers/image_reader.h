// An input image as the plug-in takes it: a bitmap description (1/4/8-bit
// palette or 24-bit BGR) and its rows handed over in blocks from the top of
// the image down, each block laid out bottom-up with the block's bottom row
// lowest in memory. Only one block is held at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_services.h"

namespace kvhost {

// The plug-in's frame header holds 16-bit sizes.
inline constexpr int32_t max_image_side = 65535;
// 72 dpi, for inputs that carry no density.
inline constexpr int32_t default_pels_per_metre = 2835;

// What an input carries besides its pixels, for the output to keep.
struct ImageMetadata {
  std::vector<uint8_t> icc_profile;  // the whole profile
  std::vector<uint8_t> exif;         // the TIFF structure, without the "Exif\0\0" prefix
  std::vector<uint8_t> xmp;          // the XMP packet, without its APP1 name
  std::vector<uint8_t> photoshop;    // image resources (IPTC among them), without "Photoshop 3.0\0"
  std::vector<std::vector<uint8_t>> comments;  // the text of each comment
};

struct ImageFormat {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 24;            // 1, 4, 8 or 24
  std::vector<RGBQUAD> palette;  // 2^bits entries for 1, 4 and 8 bits
  int32_t x_pels_per_metre = default_pels_per_metre;
  int32_t y_pels_per_metre = default_pels_per_metre;
  std::string description;       // e.g. "BMP 16-bit bit fields, top-down"
  ImageMetadata metadata;
  std::vector<std::string> losses;  // what the host drops, e.g. "alpha channel"
  std::vector<std::string> notes;   // what it changed on the way, each said as it is
};

struct BlockView {
  const uint8_t* rows = nullptr;  // the block's bottom row
  uint32_t count = 0;             // 0 once every row has been handed over
  int32_t stride = 0;             // bytes from one row up to the next
};

// What is said, once per file, when an image library read past damage:
// "damaged data recovered: " and the library's words.
std::string damage_recovered_note(const std::string& library_message);

// Bytes of one row, padded to 4 bytes as in a Windows bitmap.
uint32_t row_stride(int32_t width, uint16_t bits);

// Throws InputError unless both sides are 1..65535.
void check_dimensions(int64_t width, int64_t height);

// A palette of 2^bits entries: the given ones, then black.
std::vector<RGBQUAD> padded_palette(std::vector<RGBQUAD> entries, uint16_t bits);
std::vector<RGBQUAD> grey_palette();

class ImageReader {
 public:
  virtual ~ImageReader() = default;
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;

  const ImageFormat& format() const { return format_; }
  int32_t stride() const { return static_cast<int32_t>(row_stride(format_.width, format_.bits)); }

  // BITMAPINFOHEADER (40 bytes, uncompressed, bottom-up) and the palette.
  std::vector<uint8_t> bitmap_info() const;

  // The next rows from the top, at most max_rows (at least 1 is taken).
  // Throws InputError when the input turns out to be damaged.
  BlockView next_block(uint32_t max_rows);

 protected:
  explicit ImageReader(ImageFormat format);
  // Fills count rows, image rows top .. top + count - 1 counted from the top,
  // into block: image row top + i goes to block + (count - 1 - i) * stride.
  // Calls come in order, each block right below the one before.
  virtual void read_rows(uint32_t top, uint32_t count, uint8_t* block) = 0;
  // Adds a note for the user unless it is there already.
  void note_once(const std::string& note);

  ImageFormat format_;

 private:
  std::vector<uint8_t> block_;
  uint32_t next_row_ = 0;
};

}  // namespace kvhost
