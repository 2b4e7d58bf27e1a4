#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

#include "tests/host/support/library_files.h"

namespace hosttest {

Bytes jpeg_file(const Picture& p, const JpegSpec& spec) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // a test fixture: libjpeg's exit on error is fine
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(p.width);
  info.image_height = static_cast<JDIMENSION>(p.height);
  info.input_components = spec.grey ? 1 : 3;
  info.in_color_space = spec.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&info);
  info.arith_code = spec.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  if (!spec.exif.empty()) {
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), spec.exif.begin(), spec.exif.end());
    jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  }
  if (!spec.icc_profile.empty()) {
    jpeg_write_icc_profile(&info, spec.icc_profile.data(), static_cast<unsigned>(spec.icc_profile.size()));
  }
  Bytes row(static_cast<size_t>(p.width) * info.input_components);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (spec.grey) {
        row[x] = p.index(x, y);
      } else {
        row[3 * x] = p.at(x, y).r;
        row[3 * x + 1] = p.at(x, y).g;
        row[3 * x + 2] = p.at(x, y).b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

}  // namespace hosttest
