// Binary PBM (P4), PGM (P5) and PPM (P6): rows read in place, a block at a
// time. Bits and 8-bit grey samples go over as they are, 8-bit colour is
// only reordered to BGR; other maxvals are scaled to 0..255.
#pragma once

#include <vector>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"
#include "host/readers/pnm_header.h"

namespace kvhost {

// Bytes of one stored row.
uint64_t pnm_stored_row_bytes(const PnmHeader& header);

class PnmBinaryReader final : public ImageReader {
 public:
  // Throws InputError when the file is too short for its samples.
  PnmBinaryReader(ByteSource& source, const PnmHeader& header, ImageFormat format);

 protected:
  void read_rows(uint32_t top, uint32_t count, uint8_t* block) override;

 private:
  uint8_t scaled(const uint8_t* sample) const;
  void convert_row(const uint8_t* in, uint8_t* out) const;

  ByteSource& source_;
  PnmHeader header_;
  uint32_t sample_bytes_;
  size_t row_bytes_;
  std::vector<uint8_t> stored_;
};

}  // namespace kvhost
