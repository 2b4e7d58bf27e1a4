#include "fuzz/jpeg_check.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t
#include <jerror.h>

#include "fuzz/export_host.h"

namespace kvfuzz {
namespace {

struct DecodeErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  std::string warnings;  // every warning but the one allowed below
};

void on_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<DecodeErrors*>(info->err);
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  errors->warnings = text;
  std::longjmp(errors->jump, 1);
}

void on_message(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  // The final flush hands over the byte being filled even when no bit has
  // gone into it yet: one zero byte before the end marker, which libjpeg
  // reports as extraneous. Any other warning is a damaged stream.
  jpeg_error_mgr* err = info->err;
  if (err->msg_code == JWRN_EXTRANEOUS_DATA && err->msg_parm.i[0] == 1 && err->msg_parm.i[1] == 0xD9) return;
  char text[JMSG_LENGTH_MAX];
  err->format_message(info, text);
  reinterpret_cast<DecodeErrors*>(err)->warnings += std::string(text) + "; ";
}

uint32_t be16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }

// Markers and frame header only, for sides the decoder will not take.
void check_frame_header(const std::vector<uint8_t>& jpeg, const Expected& expected) {
  // The end marker is followed by the two closing bytes the plug-in writes.
  if (jpeg.size() < 6 || be16(jpeg, 0) != 0xFFD8 || be16(jpeg, jpeg.size() - 4) != 0xFFD9) {
    fail("no start or end marker");
  }
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint32_t marker = jpeg[at + 1];
    const size_t length = be16(jpeg, at + 2);
    if (marker == 0xC0) {
      if (at + 10 > jpeg.size()) break;
      if (be16(jpeg, at + 5) != expected.height || be16(jpeg, at + 7) != expected.width ||
          jpeg[at + 9] != expected.components) {
        fail("the frame header does not give the bitmap's size and components");
      }
      return;
    }
    at += 2 + length;
  }
  fail("no baseline frame header");
}

// Root-mean-square luma error the stream's own table permits. With an
// orthonormal transform the squared error of a block's pixels is that of its
// coefficients, at most half a step each when rounded to nearest; a block
// the image's edge cuts may have all of it in its image pixels, hence the
// count of blocks over the count of pixels. 3 levels more cover the integer
// transforms and colour conversion on both sides.
double luma_error_bound(const JQUANT_TBL* table, uint32_t width, uint32_t height) {
  double block_sum = 0;
  for (int k = 0; k < 64; ++k) block_sum += (table->quantval[k] / 2.0) * (table->quantval[k] / 2.0);
  const double blocks = double((width + 7) / 8) * double((height + 7) / 8);
  return std::sqrt(block_sum * blocks / (double(width) * height)) + 3.0;
}

}  // namespace

void check_stream(const std::vector<uint8_t>& jpeg, const Expected& expected) {
  if (expected.width > decoder_max_side || expected.height > decoder_max_side) {
    check_frame_header(jpeg, expected);
    return;
  }
  jpeg_decompress_struct info{};
  DecodeErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_error;
  errors.manager.emit_message = on_message;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    fail("libjpeg-turbo cannot decode the stream: " + errors.warnings);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width != expected.width || info.image_height != expected.height ||
      info.num_components != expected.components) {
    fail("decoded " + std::to_string(info.image_width) + "x" + std::to_string(info.image_height) + "x" +
         std::to_string(info.num_components) + " instead of " + std::to_string(expected.width) + "x" +
         std::to_string(expected.height) + "x" + std::to_string(expected.components));
  }
  const double bound = luma_error_bound(info.quant_tbl_ptrs[0], expected.width, expected.height);
  // Y, Cb and Cr as coded: the luma is compared, which no subsampling touches.
  info.out_color_space = expected.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
  jpeg_start_decompress(&info);
  std::vector<JSAMPLE> row(size_t(info.output_width) * size_t(info.output_components));
  double squared = 0;
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    const double* source = expected.luma.data() + y * expected.width;
    for (size_t x = 0; x < expected.width; ++x) {
      const double error = row[x * size_t(info.output_components)] - source[x];
      squared += error * error;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (!errors.warnings.empty()) fail("libjpeg-turbo warns: " + errors.warnings);
  const double rms = std::sqrt(squared / (double(expected.width) * expected.height));
  if (rms > bound) {
    fail("luma error " + std::to_string(rms) + " (PSNR " + std::to_string(20 * std::log10(255 / rms)) +
         " dB) above the table's bound " + std::to_string(bound));
  }
}

}  // namespace kvfuzz
