/*
 * Builds JPEG test inputs in memory with libjpeg-turbo. Both public writers describe their file as
 * three callbacks, for the parameters, the extra segments and the rows, and pass them to one
 * shared routine that drives the library. That routine keeps the order libjpeg needs: segments go
 * in after the start and before the first row, and the finish comes after the last row.
 */
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <jpeglib.h>

#include "tests/host/support/library_files.h"

namespace hosttest {

namespace {

// libjpeg-turbo into memory: setup sets the parameters after the defaults,
// markers writes segments after the start, fill(y, row) gives each row.
Bytes compressed(int width, int height, int components, J_COLOR_SPACE space,
                 const std::function<void(jpeg_compress_struct&)>& setup,
                 const std::function<void(jpeg_compress_struct&)>& markers,
                 const std::function<void(int, uint8_t*)>& fill) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // a test fixture: libjpeg's exit on error is fine
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  // The defaults are chosen from in_color_space, so that is set first; run after setup, they would
  // overwrite its choices.
  jpeg_set_defaults(&info);
  setup(info);
  jpeg_start_compress(&info, TRUE);
  markers(info);
  Bytes row(static_cast<size_t>(width) * static_cast<size_t>(components));
  for (int y = 0; y < height; ++y) {
    fill(y, row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // size and buffer are final only after the finish. The library allocated the buffer and the
  // destroy leaves it alone, so it is copied and freed here.
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

}  // namespace

Bytes jpeg_file(const Picture& p, const JpegSpec& spec) {
  const auto setup = [&spec](jpeg_compress_struct& info) {
    jpeg_set_quality(&info, spec.quality, TRUE);
    if (spec.progressive) jpeg_simple_progression(&info);
    info.arith_code = spec.arithmetic ? TRUE : FALSE;
  };
  const auto markers = [&spec](jpeg_compress_struct& info) {
    if (!spec.exif.empty()) {
      Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
      app1.insert(app1.end(), spec.exif.begin(), spec.exif.end());
      // One segment holds at most 65533 bytes, so the Exif data may take 65527 after the prefix.
      jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (!spec.icc_profile.empty()) {
      // The library splits a large profile over several APP2 segments.
      jpeg_write_icc_profile(&info, spec.icc_profile.data(), static_cast<unsigned>(spec.icc_profile.size()));
    }
  };
  const auto fill = [&](int y, uint8_t* row) {
    for (int x = 0; x < p.width; ++x) {
      if (spec.grey) {
        // The index itself becomes the sample, so a grey file needs a picture with indices.
        row[x] = p.index(x, y);
      } else {
        row[3 * x] = p.at(x, y).r;
        row[3 * x + 1] = p.at(x, y).g;
        row[3 * x + 2] = p.at(x, y).b;
      }
    }
  };
  return compressed(p.width, p.height, spec.grey ? 1 : 3, spec.grey ? JCS_GRAYSCALE : JCS_RGB, setup, markers, fill);
}

Bytes cmyk_jpeg_file(int width, int height, const std::vector<uint8_t>& cmyk, CmykJpeg kind, const Bytes& profile) {
  const auto setup = [kind](jpeg_compress_struct& info) {
    jpeg_set_quality(&info, 95, TRUE);
    // Changes only what the file stores: the rows still arrive as CMYK and the library converts
    // them.
    if (kind == CmykJpeg::adobe_ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    // jpeg_set_colorspace sets this flag too, so it has to be assigned afterwards.
    info.write_Adobe_marker = kind != CmykJpeg::plain_cmyk;
  };
  const auto markers = [&profile](jpeg_compress_struct& info) {
    if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), static_cast<unsigned>(profile.size()));
  };
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  const auto fill = [&](int y, uint8_t* row) {
    for (size_t i = 0; i < row_bytes; ++i) {
      const uint8_t ink = cmyk[static_cast<size_t>(y) * row_bytes + i];
      // The Adobe kinds store the complement: ink 0 goes in as 255, ink 200 as 55.
      row[i] = kind == CmykJpeg::plain_cmyk ? ink : static_cast<uint8_t>(255 - ink);
    }
  };
  return compressed(width, height, 4, JCS_CMYK, setup, markers, fill);
}

}  // namespace hosttest
