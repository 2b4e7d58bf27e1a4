/*
 * Collects name and version pairs for the image libraries compiled in, each optional one under the
 * same switch as its header. lcms2 has no switch, so the list is never empty. Versions that come
 * as numbers are formatted here, while those that come as text are passed on or cut out of a
 * longer string.
 */
#include "host/readers/library_versions.h"

#include <cstddef>
#include <cstdio>

#include <lcms2.h>

#if KVHOST_HAVE_PNG
#include <png.h>
#include <zlib.h>
#endif
#if KVHOST_HAVE_TIFF
#include <tiffio.h>
#endif
#if KVHOST_HAVE_GIF
#include <gif_lib.h>
#endif
#if KVHOST_HAVE_JPEG
#include <jpeglib.h>
#endif

namespace kvhost {
namespace {

// Called only from the JPEG and GIF branches, so a build with neither leaves it unused.
[[maybe_unused]] std::string dotted(long major, long minor, long patch) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

#if KVHOST_HAVE_TIFF
// "LIBTIFF, Version 4.5.0\nCopyright ...": the word after "Version".
std::string tiff_version() {
  const std::string text = TIFFGetVersion();
  const std::string key = "Version ";
  const size_t at = text.find(key);
  if (at == std::string::npos) return text.substr(0, text.find('\n'));
  const size_t start = at + key.size();
  // With no space or newline after the version, find_first_of gives npos and substr stops at the
  // end of the text.
  return text.substr(start, text.find_first_of(" \n", start) - start);
}
#endif

}  // namespace

std::vector<std::pair<std::string, std::string>> image_library_versions() {
  std::vector<std::pair<std::string, std::string>> versions;
#if KVHOST_HAVE_JPEG
  // Minor and patch take three decimal digits each: 2001005 gives 2, 1 and 5.
  versions.emplace_back("libjpeg-turbo", dotted(LIBJPEG_TURBO_VERSION_NUMBER / 1000000,
                                                LIBJPEG_TURBO_VERSION_NUMBER / 1000 % 1000,
                                                LIBJPEG_TURBO_VERSION_NUMBER % 1000));
#endif
#if KVHOST_HAVE_PNG
  versions.emplace_back("libpng", png_get_libpng_ver(nullptr));
  versions.emplace_back("zlib", zlibVersion());
#endif
#if KVHOST_HAVE_TIFF
  versions.emplace_back("libtiff", tiff_version());
#endif
#if KVHOST_HAVE_GIF
  versions.emplace_back("giflib", dotted(GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE));
#endif
  // 2140 for 2.14: the library's own count, major in the thousands.
  const int lcms = cmsGetEncodedCMMversion();
  versions.emplace_back("lcms2", std::to_string(lcms / 1000) + "." + std::to_string(lcms % 1000 / 10));
  return versions;
}

}  // namespace kvhost
