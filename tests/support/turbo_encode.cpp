/*
 * Compresses a bitmap to a JPEG in memory through libjpeg's fixed call order: defaults, then
 * settings, then start, one scanline at a time, finish and destroy.
 */
#include "tests/support/turbo_encode.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace testhost {

std::vector<uint8_t> turbo_encode(const TestBitmap& bitmap, int quality, bool grey) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // the oracle's own faults end the test program
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and zero size the library allocates the output itself and enlarges it as
  // needed.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(bitmap.width);
  info.image_height = static_cast<JDIMENSION>(bitmap.height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Needs the input colour space already set, and would overwrite the settings below if it ran
  // after them.
  jpeg_set_defaults(&info);
  // TRUE caps the table entries at 255, as baseline JPEG requires.
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_ISLOW;
  info.optimize_coding = FALSE;
  if (!grey) {
    // Luma at 2x2 against chroma at 1x1 makes each MCU cover 16x16 pixels.
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(bitmap.width) * (grey ? 1 : 3));
  for (int32_t y = 0; y < bitmap.height; ++y) {
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const Rgb p = bitmap.pixel(x, y);
      if (grey) {
        row[static_cast<size_t>(x)] = p.g;
      } else {
        row[3 * static_cast<size_t>(x)] = p.r;
        row[3 * static_cast<size_t>(x) + 1] = p.g;
        row[3 * static_cast<size_t>(x) + 2] = p.b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Finishing has set the final pointer and size; destroying the compressor leaves this buffer to
  // the caller.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

}  // namespace testhost
