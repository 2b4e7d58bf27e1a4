#include "host/readers/bmp_reader.h"

#include <algorithm>
#include <string>

#include "host/readers/bmp_rle.h"
#include "host/readers/input_error.h"
#include "host/readers/row_spool.h"

namespace kvhost {
namespace {

// A few bytes of RLE data can describe gigabytes of pixels, all of which go
// to the spool; beyond its bound the bitmap is refused before decoding.
constexpr uint64_t max_rle_decoded_bytes = max_spool_bytes;

std::string describe(const BmpLayout& layout) {
  std::string text = "BMP " + std::to_string(layout.bits) + "-bit";
  if (layout.compression == BI_RLE8) text += " RLE8";
  if (layout.compression == BI_RLE4) text += " RLE4";
  if (layout.compression == BI_BITFIELDS || layout.compression == bmp_alpha_bitfields) text += " bit fields";
  return text + (layout.top_down ? ", top-down" : ", bottom-up");
}

ImageFormat format_of(const BmpLayout& layout) {
  ImageFormat format;
  format.width = layout.width;
  format.height = layout.height;
  format.x_pels_per_metre = layout.x_pels_per_metre;
  format.y_pels_per_metre = layout.y_pels_per_metre;
  format.description = describe(layout);
  const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
  if (rle) {
    format.bits = 8;  // RLE4 indices are widened to a byte each
    format.palette = padded_palette(layout.palette, 8);
  } else if (layout.bits <= 8) {
    format.bits = layout.bits;
    format.palette = padded_palette(layout.palette, layout.bits);
  } else {
    format.bits = 24;
  }
  if (layout.bad_alpha_mask) format.losses.push_back("alpha channel (its mask has gaps or overlaps a colour)");
  return format;
}

}  // namespace

std::unique_ptr<BmpReader> BmpReader::open(ByteSource& source, const Background& background) {
  const BmpLayout layout = read_bmp_layout(source);
  return std::unique_ptr<BmpReader>(new BmpReader(source, layout, format_of(layout), background));
}

BmpReader::BmpReader(ByteSource& source, const BmpLayout& layout, ImageFormat format, const Background& background)
    : ImageReader(std::move(format)),
      pixels_(&source),
      pixel_offset_(layout.pixel_offset),
      stored_stride_(layout.file_stride),
      top_down_(layout.top_down) {
  if (layout.compression == BI_RLE8 || layout.compression == BI_RLE4) {
    // RLE data can only be decoded from its start, the bottom row: decode it
    // once into a temporary file, then read that like an 8-bit bitmap.
    const uint64_t decoded = uint64_t{row_stride(layout.width, 8)} * static_cast<uint64_t>(layout.height);
    if (decoded > max_rle_decoded_bytes) {
      throw InputError("RLE bitmap too large: decoding it would take " + std::to_string(decoded >> 20) +
                       " MiB, at most " + std::to_string(max_rle_decoded_bytes >> 20) + " MiB are allowed");
    }
    spool_ = std::make_unique<RowSpool>();
    decode_rle(source, layout, *spool_);
    pixels_ = spool_.get();
    pixel_offset_ = 0;
    stored_stride_ = row_stride(layout.width, 8);
  } else if (layout.bits == 16 || layout.bits == 32) {
    converter_.emplace(layout.masks, layout.bits, layout.alpha_mask, background);
    flattened_ = flattened_note(background);
  }
}

void BmpReader::read_rows(uint32_t top, uint32_t count, uint8_t* block) {
  const auto height = static_cast<uint32_t>(format_.height);
  // The block's rows lie together in the file: from the end for bottom-up.
  const uint32_t first_stored = top_down_ ? top : height - top - count;
  const uint64_t offset = pixel_offset_ + uint64_t{first_stored} * stored_stride_;
  const size_t bytes = size_t{count} * stored_stride_;
  uint8_t* target = block;
  if (converter_) {
    stored_.resize(bytes);
    target = stored_.data();
  }
  if (!pixels_->read_at(offset, target, bytes)) throw InputError("the BMP pixel data cannot be read");

  // Stored row k lands at block row k bottom-up, at count - 1 - k top-down.
  const auto out_stride = static_cast<size_t>(stride());
  if (converter_) {
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t position = top_down_ ? count - 1 - k : k;
      if (converter_->convert_row(stored_.data() + size_t{k} * stored_stride_, block + position * out_stride,
                                  format_.width)) {
        note_once(flattened_);
      }
    }
  } else if (top_down_) {
    for (uint32_t k = 0; k < count / 2; ++k) {
      std::swap_ranges(block + k * out_stride, block + (k + 1) * out_stride,
                       block + (count - 1 - k) * out_stride);
    }
  }
}

}  // namespace kvhost
