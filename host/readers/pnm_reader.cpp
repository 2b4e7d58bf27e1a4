/*
 * Reads the header once, turns it into the format the reader reports, and lets the kind digit
 * choose between the ASCII and the binary reader, which gets the same source, header and format.
 */
#include "host/readers/pnm_reader.h"

#include <string>

#include "host/readers/pnm_ascii_reader.h"
#include "host/readers/pnm_binary_reader.h"
#include "host/readers/pnm_header.h"

namespace kvhost {
namespace {

ImageFormat format_of(const PnmHeader& header) {
  ImageFormat format;
  // The casts cannot overflow: read_pnm_header refuses sides outside 1..65535.
  format.width = static_cast<int32_t>(header.width);
  format.height = static_cast<int32_t>(header.height);
  if (header.bitmap()) {
    // PBM's 1 is black: index 1 of the palette.
    format.bits = 1;
    format.palette = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}};
    format.description = "PBM";
  } else if (header.channels() == 1) {
    format.bits = 8;
    format.palette = grey_palette();
    format.description = "PGM";
  } else {
    format.bits = 24;
    format.description = "PPM";
  }
  if (header.ascii()) format.description += " (ASCII)";
  if (!header.bitmap()) format.description += " maxval " + std::to_string(header.maxval);
  // Up to 255 the scaling keeps all levels distinct (with maxval 100, 1 becomes 3 and 2 becomes
  // 5), so only a larger maxval counts as a loss.
  if (header.maxval > 255) format.losses.push_back("16-bit samples (rounded to 8 bits)");
  return format;
}

}  // namespace

std::unique_ptr<ImageReader> open_pnm(ByteSource& source) {
  const PnmHeader header = read_pnm_header(source);
  if (header.ascii()) return std::make_unique<PnmAsciiReader>(source, header, format_of(header));
  return std::make_unique<PnmBinaryReader>(source, header, format_of(header));
}

}  // namespace kvhost
