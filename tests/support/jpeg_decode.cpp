/*
 * Decodes a JPEG held in memory with libjpeg and measures how far the picture is from its source
 * bitmap. A fatal decoder error leaves libjpeg through a long jump and comes back as a message
 * with ok false, while warnings are only counted and decoding goes on. The samples of a good
 * decode are what psnr compares.
 */
#include "tests/support/jpeg_decode.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>

#include <jpeglib.h>

namespace testhost {
namespace {

// base must stay the first member: the callbacks get only info->err and cast that pointer back to
// the whole struct.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  int warnings;
};

// libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
// decode_jpeg.
void on_error(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

// Level -1 marks a corrupt-data warning; levels from 0 up are trace messages and are dropped.
void on_message(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<ErrorManager*>(info->err)->warnings++;
}

}  // namespace

Decoded decode_jpeg(const std::vector<uint8_t>& bytes) {
  Decoded out;
  jpeg_decompress_struct info{};
  ErrorManager manager{};
  info.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = on_error;
  manager.base.emit_message = on_message;
  // Set before the first call that can fail, so that an error in any later libjpeg call lands
  // here.
  if (setjmp(manager.jump) != 0) {
    char message[JMSG_LENGTH_MAX];
    manager.base.format_message(reinterpret_cast<j_common_ptr>(&info), message);
    out.error = message;
    jpeg_destroy_decompress(&info);
    out.ok = false;
    return out;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  out.components = info.num_components;
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  const size_t row_bytes = static_cast<size_t>(out.width) * info.output_components;
  out.samples.resize(row_bytes * static_cast<size_t>(out.height));
  // libjpeg advances output_scanline itself, so it serves as both loop counter and row index.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.samples.data() + row_bytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out.warnings = manager.warnings;
  out.ok = true;
  return out;
}

double psnr(const TestBitmap& source, const Decoded& decoded) {
  double squared = 0;
  long count = 0;
  // Only the area common to both pictures counts; a difference in size has to be checked
  // separately.
  for (int y = 0; y < decoded.height && y < source.height; ++y) {
    for (int x = 0; x < decoded.width && x < source.width; ++x) {
      const Rgb s = source.pixel(x, y);
      const uint8_t* d = decoded.samples.data() +
                         (static_cast<size_t>(y) * decoded.width + x) * decoded.components;
      if (decoded.components == 1) {
        const double luma = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
        squared += (luma - d[0]) * (luma - d[0]);
        ++count;
      } else {
        const double e[3] = {double(s.r) - d[0], double(s.g) - d[1], double(s.b) - d[2]};
        squared += e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        count += 3;
      }
    }
  }
  if (count == 0) return 0;
  const double mse = squared / count;
  // Identical pictures would divide by zero, so they score 99; a mean squared error of 1 gives
  // about 48.1 dB.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace testhost
