/*
 * Reads binary PGM and PPM files as 8-bit grey or 24-bit BGR rows. The text header is scanned
 * once, byte by byte, and the place where the scan stops becomes the offset of the samples. Size,
 * maxval and file length are all checked before a reader is made. After that each block is one
 * positioned read followed by a conversion, so blocks do not depend on the order they are asked
 * for.
 */
#include "host/readers/pnm_reader.h"

#include <algorithm>
#include <string>

#include "host/readers/input_error.h"

namespace kvhost {
namespace {

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The header's fields: whitespace and #-comments between decimal numbers.
class HeaderScanner {
 public:
  // Scanning starts at offset 2, just past the two magic bytes that open() has already checked.
  explicit HeaderScanner(ByteSource& source) : cursor_(source, 2) {}

  // Consumes the byte that ends the field too, so after the last field position() is the offset of
  // the first sample.
  uint64_t number(const char* what) {
    uint8_t c = skip_space_and_comments();
    if (c < '0' || c > '9') throw InputError(std::string("bad PNM header: no ") + what);
    uint64_t value = 0;
    while (c >= '0' && c <= '9') {
      // The limit is tested after every digit, so value is at most UINT32_MAX before the
      // multiplication and 64 bits cannot overflow, however many digits follow.
      value = value * 10 + (c - '0');
      if (value > UINT32_MAX) throw InputError(std::string("bad PNM header: ") + what + " too large");
      if (!cursor_.read_byte(c)) throw InputError("truncated PNM header");
    }
    // Exactly one whitespace character ends a field (after maxval it is the
    // last byte before the samples), or a comment, which runs to the end of
    // its line ("4#c\n 4", as Netpbm reads it).
    if (c == '#') {
      skip_comment();
    } else if (!is_space(c)) {
      throw InputError(std::string("bad PNM header after ") + what);
    }
    return value;
  }

  uint64_t position() const { return cursor_.position(); }

 private:
  // The byte returned is already consumed, so number() has to use it as its first digit.
  uint8_t skip_space_and_comments() {
    uint8_t c = 0;
    while (true) {
      if (!cursor_.read_byte(c)) throw InputError("truncated PNM header");
      if (c == '#') {
        skip_comment();
      } else if (!is_space(c)) {
        return c;
      }
    }
  }

  // From after the '#' through the end of its line.
  void skip_comment() {
    uint8_t c = 0;
    do {
      if (!cursor_.read_byte(c)) throw InputError("truncated PNM header");
    } while (c != '\n' && c != '\r');
  }

  ByteCursor cursor_;
};

}  // namespace

std::unique_ptr<PnmReader> PnmReader::open(ByteSource& source) {
  uint8_t magic[2] = {};
  if (!source.read_at(0, magic, 2) || magic[0] != 'P') throw InputError("not a PNM file");
  switch (magic[1]) {
    case '5': case '6': break;
    case '1': case '2': case '3': throw InputError("ASCII PNM files are not supported (only binary P5/P6)");
    case '4': throw InputError("PBM bitmaps (P4) are not supported (only P5/P6)");
    case '7': throw InputError("PAM files (P7) are not supported (only P5/P6)");
    default: throw InputError("not a PNM file");
  }
  const uint32_t channels = magic[1] == '6' ? 3 : 1;
  HeaderScanner header(source);
  const uint64_t width = header.number("width");
  const uint64_t height = header.number("height");
  const uint64_t maxval = header.number("maxval");
  // Has to come before the size arithmetic: it bounds both sides, which keeps the product for
  // needed small.
  check_dimensions(static_cast<int64_t>(width), static_cast<int64_t>(height));
  if (maxval < 1 || maxval > 65535) throw InputError("bad PNM maxval " + std::to_string(maxval));

  const uint64_t sample_bytes = maxval > 255 ? 2 : 1;
  const uint64_t needed = width * height * channels * sample_bytes;  // < 2^36
  const uint64_t offset = header.position();
  // The first test keeps the subtraction from wrapping when the header ends past the reported
  // size. Bytes after the last sample are accepted.
  if (source.size() < offset || source.size() - offset < needed) {
    throw InputError("truncated PNM: the samples need " + std::to_string(needed) + " bytes, the file holds " +
                     std::to_string(source.size() - std::min(source.size(), offset)));
  }

  ImageFormat format;
  format.width = static_cast<int32_t>(width);
  format.height = static_cast<int32_t>(height);
  if (channels == 1) {
    format.bits = 8;
    format.palette = grey_palette();
    format.description = "PGM";
  } else {
    format.bits = 24;
    format.description = "PPM";
  }
  format.description += " maxval " + std::to_string(maxval);
  return std::unique_ptr<PnmReader>(
      new PnmReader(source, std::move(format), offset, channels, static_cast<uint32_t>(maxval)));
}

// The width is taken from format_, because the parameter has been moved from by then. A 10-pixel
// PPM row with maxval 1023 takes 3 * 2 * 10 = 60 bytes.
PnmReader::PnmReader(ByteSource& source, ImageFormat format, uint64_t data_offset, uint32_t channels,
                     uint32_t maxval)
    : ImageReader(std::move(format)),
      source_(source),
      data_offset_(data_offset),
      channels_(channels),
      maxval_(maxval),
      sample_bytes_(maxval > 255 ? 2 : 1),
      row_bytes_(size_t{channels} * sample_bytes_ * static_cast<size_t>(format_.width)) {}

uint8_t PnmReader::scaled(const uint8_t* sample) const {
  // Two-byte samples are stored high byte first: 0x01 0x2C is 300.
  const uint32_t value = sample_bytes_ == 2 ? uint32_t{sample[0]} << 8 | sample[1] : sample[0];
  if (maxval_ == 255) return static_cast<uint8_t>(value);
  // Values above maxval are damage; clamp them rather than wrap.
  const uint32_t clamped = value > maxval_ ? maxval_ : value;
  // Adding half of maxval rounds to nearest: 300 of 1023 gives (76500 + 511) / 1023 = 75, where
  // plain division would give 74. The largest sum, for maxval 65535, still fits 32 bits.
  return static_cast<uint8_t>((clamped * 255u + maxval_ / 2) / maxval_);
}

void PnmReader::read_rows(uint32_t top, uint32_t count, uint8_t* block) {
  stored_.resize(row_bytes_ * count);
  if (!source_.read_at(data_offset_ + row_bytes_ * top, stored_.data(), stored_.size())) {
    throw InputError("the PNM samples cannot be read");
  }
  const auto out_stride = static_cast<size_t>(stride());
  const auto width = static_cast<size_t>(format_.width);
  for (uint32_t i = 0; i < count; ++i) {
    // Stored top row first; the block wants its bottom row first.
    const uint8_t* in = stored_.data() + row_bytes_ * i;
    // With count 4, stored row 0 goes to output row 3 and stored row 3 to output row 0.
    uint8_t* out = block + (count - 1 - i) * out_stride;
    if (channels_ == 1) {
      for (size_t x = 0; x < width; ++x) out[x] = scaled(in + x * sample_bytes_);
    } else {
      for (size_t x = 0; x < width; ++x) {
        const uint8_t* px = in + x * 3 * sample_bytes_;
        // Stored order is red, green, blue, so blue lies two samples in: byte 2 of the pixel, or
        // byte 4 with two-byte samples.
        out[3 * x + 0] = scaled(px + 2 * sample_bytes_);
        out[3 * x + 1] = scaled(px + sample_bytes_);
        out[3 * x + 2] = scaled(px);
      }
    }
  }
}

}  // namespace kvhost
