// BMP files: core, info, V2-V5 headers; bottom-up and top-down rows.
// 1/4/8/24-bit rows go to the plug-in as they are stored; 16- and 32-bit
// rows become 24-bit; RLE8/RLE4 data is decoded to 8-bit rows first.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "host/readers/bmp_bitfields.h"
#include "host/readers/bmp_header.h"
#include "host/readers/image_reader.h"
#include "host/readers/row_spool.h"

namespace kvhost {

class BmpReader final : public ImageReader {
 public:
  // Reads and checks the headers (and decodes RLE data); throws InputError.
  // Alpha (bit fields with an alpha mask) is flattened onto background.
  static std::unique_ptr<BmpReader> open(ByteSource& source, const Background& background = {});

 protected:
  void read_rows(uint32_t top, uint32_t count, uint8_t* block) override;

 private:
  BmpReader(ByteSource& source, const BmpLayout& layout, ImageFormat format, const Background& background);

  ByteSource* pixels_;              // the file, or the spool of decoded rows
  uint64_t pixel_offset_;
  uint32_t stored_stride_;          // bytes per row where the rows are read from
  bool top_down_;
  std::optional<BitfieldConverter> converter_;
  std::unique_ptr<RowSpool> spool_;
  std::vector<uint8_t> stored_;     // stored rows awaiting conversion
  std::string flattened_;           // the note said when a pixel was transparent
};

}  // namespace kvhost
