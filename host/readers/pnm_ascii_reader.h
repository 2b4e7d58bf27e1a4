// ASCII PBM (P1), PGM (P2) and PPM (P3), parsed front to back as the blocks
// are asked for. Damage (a sample missing, a character that is not a digit)
// shows up only when its row is reached.
#pragma once

#include <vector>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"
#include "host/readers/pnm_header.h"

namespace kvhost {

class PnmAsciiReader final : public ImageReader {
 public:
  PnmAsciiReader(ByteSource& source, const PnmHeader& header, ImageFormat format);

 protected:
  void read_rows(uint32_t top, uint32_t count, uint8_t* block) override;

 private:
  // The next byte that is not whitespace or in a comment.
  uint8_t next_token_start();
  bool next_byte(uint8_t& byte);
  uint32_t next_sample();
  uint8_t next_bit();

  ByteSource& source_;
  PnmHeader header_;
  uint64_t position_;
  std::vector<uint8_t> buffer_;
  size_t buffered_ = 0;
  size_t taken_ = 0;
};

}  // namespace kvhost
