// Binary PGM (P5) and PPM (P6), maxval 1..65535. Samples are scaled to
// 0..255; PGM becomes an 8-bit image with a grey palette, PPM 24-bit BGR.
#pragma once

#include <memory>
#include <vector>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"

namespace kvhost {

class PnmReader final : public ImageReader {
 public:
  static std::unique_ptr<PnmReader> open(ByteSource& source);  // throws InputError

 protected:
  void read_rows(uint32_t top, uint32_t count, uint8_t* block) override;

 private:
  PnmReader(ByteSource& source, ImageFormat format, uint64_t data_offset, uint32_t channels, uint32_t maxval);
  uint8_t scaled(const uint8_t* sample) const;

  ByteSource& source_;
  uint64_t data_offset_;
  uint32_t channels_;
  uint32_t maxval_;
  uint32_t sample_bytes_;
  size_t row_bytes_;
  std::vector<uint8_t> stored_;
};

}  // namespace kvhost
