/*
 * Turns the run-length coded pixels of a BMP into rows of one byte per pixel and appends them to a
 * spool. The decoder reads byte pairs in a loop, and each pair starts a run, ends a line, moves
 * the position or ends the bitmap. All of these share one row buffer and one position, and a row
 * reaches the spool only when it is flushed, so the spool receives rows strictly in stored order.
 */
#include "host/readers/bmp_rle.h"

#include <algorithm>
#include <vector>

#include "host/readers/image_reader.h"
#include "host/readers/input_error.h"

namespace kvhost {
namespace {

class RleDecoder {
 public:
  RleDecoder(ByteSource& source, const BmpLayout& layout, RowSpool& spool)
      : data_(source, layout.pixel_offset),
        end_(layout.pixel_offset + layout.pixel_bytes),
        four_bit_(layout.compression == BI_RLE4),
        width_(static_cast<uint32_t>(layout.width)),
        height_(static_cast<uint32_t>(layout.height)),
        row_(row_stride(layout.width, 8), 0),
        spool_(spool) {}

  void run() {
    while (true) {
      uint8_t count = 0;
      uint8_t value = 0;
      if (!next(count) || !next(value)) {
        // Some writers leave out the end-of-bitmap mark after the last row.
        if (y_ >= height_) return;
        throw InputError("truncated RLE data");
      }
      if (count > 0) {
        encoded_run(count, value);
      } else if (value == 0) {
        end_of_line();
      } else if (value == 1) {
        end_of_bitmap();
        return;
      } else if (value == 2) {
        delta();
      } else {
        absolute_run(value);
      }
    }
  }

 private:
  bool next(uint8_t& byte) { return data_.position() < end_ && data_.read_byte(byte); }

  // x_ stays at or below width_, since runs are checked here before they write and delta checks
  // its own move, so the subtraction cannot wrap. With width 10 and x_ at 7, a run of 3 fits and a
  // run of 4 throws.
  void check_room(uint32_t pixels) {
    if (y_ >= height_) throw InputError("RLE data runs past the last row");
    if (pixels > width_ - x_) throw InputError("RLE run past the end of a row");
  }

  void encoded_run(uint8_t count, uint8_t value) {
    check_room(count);
    for (uint32_t i = 0; i < count; ++i) {
      row_[x_++] = four_bit_ ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
    }
  }

  void absolute_run(uint8_t count) {
    check_room(count);
    // Four-bit pixels come two to a byte, high half first: 5 pixels take 3 bytes, and as 3 is odd,
    // one padding byte follows.
    const uint32_t bytes = four_bit_ ? (count + 1u) / 2u : count;
    uint8_t byte = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (!four_bit_ || i % 2 == 0) {
        if (!next(byte)) throw InputError("truncated RLE data");
      }
      row_[x_++] = four_bit_ ? static_cast<uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte;
    }
    // Absolute runs are padded to a whole 16-bit word.
    if (bytes % 2 == 1 && !next(byte)) throw InputError("truncated RLE data");
  }

  void flush_row() {
    spool_.append(row_.data(), row_.size());
    // The buffer is reused, so without this the pixels skipped in the next row would repeat this
    // row's values.
    std::fill(row_.begin(), row_.end(), uint8_t{0});
    x_ = 0;
    ++y_;
  }

  void end_of_line() {
    if (y_ >= height_) throw InputError("RLE data runs past the last row");
    flush_row();
  }

  void end_of_bitmap() {
    while (y_ < height_) flush_row();
  }

  void delta() {
    uint8_t dx = 0;
    uint8_t dy = 0;
    if (!next(dx) || !next(dy)) throw InputError("truncated RLE data");
    if (y_ >= height_ || dx > width_ - x_ || dy >= height_ - y_) {
      throw InputError("RLE delta moves past the image");
    }
    // flush_row puts x_ back to 0, so the column is worked out first: at x_ 5, a delta of 3 across
    // and 2 up finishes two rows and resumes at column 8.
    const uint32_t column = x_ + dx;
    for (uint32_t i = 0; i < dy; ++i) flush_row();
    x_ = column;
  }

  ByteCursor data_;
  uint64_t end_;
  bool four_bit_;
  uint32_t width_;
  uint32_t height_;
  std::vector<uint8_t> row_;
  RowSpool& spool_;
  uint32_t x_ = 0;
  uint32_t y_ = 0;  // rows finished, from the bottom
};

}  // namespace

void decode_rle(ByteSource& source, const BmpLayout& layout, RowSpool& spool) {
  RleDecoder(source, layout, spool).run();
}

}  // namespace kvhost
