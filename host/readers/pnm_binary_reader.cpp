/*
 * Reads binary PNM samples a block at a time and converts them to bottom-up grey, bitmap or BGR
 * rows. The constructor checks that the file holds all the rows before any is converted. read_rows
 * computes its file position from top, so unlike the ASCII reader it does not depend on the order
 * of the blocks.
 */
#include "host/readers/pnm_binary_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/readers/input_error.h"

namespace kvhost {

// Rows are padded to whole bytes only for bitmaps: a width of 10 takes 2 bytes as a bitmap, and 60
// as 16-bit colour.
uint64_t pnm_stored_row_bytes(const PnmHeader& header) {
  if (header.bitmap()) return (uint64_t{header.width} + 7) / 8;
  return uint64_t{header.width} * header.channels() * (header.maxval > 255 ? 2 : 1);
}

PnmBinaryReader::PnmBinaryReader(ByteSource& source, const PnmHeader& header, ImageFormat format)
    : ImageReader(std::move(format)),
      source_(source),
      header_(header),
      sample_bytes_(header.maxval > 255 ? 2 : 1),
      row_bytes_(static_cast<size_t>(pnm_stored_row_bytes(header))) {
  const uint64_t needed = row_bytes_ * uint64_t{header.height};  // < 2^36
  const uint64_t offset = header.data_offset;
  // The offset is tested first, as the subtraction would wrap if it lay past the end. The std::min
  // in the message guards the same case and gives 0.
  if (source.size() < offset || source.size() - offset < needed) {
    throw InputError("truncated PNM: the samples need " + std::to_string(needed) + " bytes, the file holds " +
                     std::to_string(source.size() - std::min(source.size(), offset)));
  }
}

uint8_t PnmBinaryReader::scaled(const uint8_t* sample) const {
  // Two-byte samples are stored high byte first: 0x01 0x2C is 300.
  const uint32_t value = sample_bytes_ == 2 ? uint32_t{sample[0]} << 8 | sample[1] : sample[0];
  return scale_pnm_sample(value, header_.maxval);
}

void PnmBinaryReader::convert_row(const uint8_t* in, uint8_t* out) const {
  const auto width = static_cast<size_t>(format_.width);
  if (header_.bitmap() || (header_.channels() == 1 && header_.maxval == 255)) {
    // PBM bits (1 is black) index the white/black palette; 8-bit grey
    // samples index the grey palette: both as they are.
    std::memcpy(out, in, row_bytes_);
  } else if (header_.channels() == 1) {
    for (size_t x = 0; x < width; ++x) out[x] = scaled(in + x * sample_bytes_);
  } else if (header_.maxval == 255) {
    for (size_t x = 0; x < width; ++x) {
      out[3 * x + 0] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x + 0];
    }
  } else {
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* px = in + x * 3 * sample_bytes_;
      // The file has red, green, blue. With two-byte samples blue is at offset 4, green at 2 and
      // red at 0.
      out[3 * x + 0] = scaled(px + 2 * sample_bytes_);
      out[3 * x + 1] = scaled(px + sample_bytes_);
      out[3 * x + 2] = scaled(px);
    }
  }
}

void PnmBinaryReader::read_rows(uint32_t top, uint32_t count, uint8_t* block) {
  // A member rather than a local, so its memory is reused from block to block.
  stored_.resize(row_bytes_ * count);
  if (!source_.read_at(header_.data_offset + uint64_t{row_bytes_} * top, stored_.data(), stored_.size())) {
    throw InputError("the PNM samples cannot be read");
  }
  const auto out_stride = static_cast<size_t>(stride());
  for (uint32_t i = 0; i < count; ++i) {
    // Stored top row first; the block wants its bottom row first.
    convert_row(stored_.data() + row_bytes_ * i, block + (count - 1 - i) * out_stride);
  }
}

}  // namespace kvhost
