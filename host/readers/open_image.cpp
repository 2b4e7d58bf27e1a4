#include "host/readers/open_image.h"

#include <cstring>
#include <string>

#include "host/readers/bmp_reader.h"
#include "host/readers/input_error.h"
#include "host/readers/png_reader.h"
#include "host/readers/pnm_reader.h"
#if defined(KVHOST_HAVE_TIFF)
#include "host/readers/tiff_reader.h"
#endif
#if defined(KVHOST_HAVE_GIF)
#include "host/readers/gif_reader.h"
#endif
#if defined(KVHOST_HAVE_JPEG)
#include "host/readers/jpeg_reader.h"
#endif

namespace kvhost {
namespace {

bool starts_with(const uint8_t* magic, size_t length, const char* prefix, size_t prefix_length) {
  return length >= prefix_length && std::memcmp(magic, prefix, prefix_length) == 0;
}

// Classic and big TIFF, either byte order.
bool is_tiff(const uint8_t* magic, size_t length) {
  return starts_with(magic, length, "II*\0", 4) || starts_with(magic, length, "MM\0*", 4) ||
         starts_with(magic, length, "II+\0", 4) || starts_with(magic, length, "MM\0+", 4);
}

[[noreturn, maybe_unused]] void not_in_this_build(const char* format) {
  throw InputError(std::string(format) + " input is not supported by this build of xdlhost");
}

std::unique_ptr<ImageReader> open_by_magic(ByteSource& source, const uint8_t* magic, size_t length,
                                           const ReadOptions& options) {
  if (starts_with(magic, length, "BM", 2)) return BmpReader::open(source, options.background);
  if (length >= 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '7') return open_pnm(source);
  if (starts_with(magic, length, "\x89PNG\r\n\x1A\n", 8)) return open_png(source, options.background);
  if (is_tiff(magic, length)) {
#if defined(KVHOST_HAVE_TIFF)
    return open_tiff(source, options.page, options.background);
#else
    not_in_this_build("TIFF");
#endif
  }
  if (starts_with(magic, length, "GIF87a", 6) || starts_with(magic, length, "GIF89a", 6)) {
#if defined(KVHOST_HAVE_GIF)
    return open_gif(source, options.background);
#else
    not_in_this_build("GIF");
#endif
  }
  if (starts_with(magic, length, "\xFF\xD8\xFF", 3)) {
#if defined(KVHOST_HAVE_JPEG)
    return open_jpeg(source);
#else
    not_in_this_build("JPEG");
#endif
  }
  throw InputError("not a BMP, PNM, PNG, TIFF, GIF or JPEG image");
}

}  // namespace

std::unique_ptr<ImageReader> open_image(ByteSource& source, const ReadOptions& options) {
  if (source.size() == 0) throw InputError("empty file");
  uint8_t magic[8] = {};
  const size_t length = source.size() < sizeof magic ? static_cast<size_t>(source.size()) : sizeof magic;
  if (!source.read_at(0, magic, length)) throw InputError("cannot be read");
  if (options.page != 1 && !is_tiff(magic, length)) throw InputError("only TIFF files have pages to choose from");
  return open_by_magic(source, magic, length, options);
}

}  // namespace kvhost
