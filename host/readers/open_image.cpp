#include "host/readers/open_image.h"

#include <cstring>

#include "host/readers/bmp_reader.h"
#include "host/readers/input_error.h"
#include "host/readers/png_reader.h"
#include "host/readers/pnm_reader.h"

namespace kvhost {

std::unique_ptr<ImageReader> open_image(ByteSource& source) {
  if (source.size() == 0) throw InputError("empty file");
  uint8_t magic[8] = {};
  const size_t length = source.size() < sizeof magic ? static_cast<size_t>(source.size()) : sizeof magic;
  if (!source.read_at(0, magic, length)) throw InputError("cannot be read");
  static constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (length >= 2 && magic[0] == 'B' && magic[1] == 'M') return BmpReader::open(source);
  if (length >= 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '7') return PnmReader::open(source);
  if (length == 8 && std::memcmp(magic, png_signature, 8) == 0) return open_png(source);
  throw InputError("not a BMP, PNM or PNG image");
}

}  // namespace kvhost
