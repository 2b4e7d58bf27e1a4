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

// Root-mean-square error a component's table permits, over a plane of
// width x height samples. With an orthonormal transform the squared error
// of a block's samples is that of its coefficients, at most half a step
// each when rounded to nearest; a block the plane's edge cuts may have all
// of it in its samples inside, hence the count of blocks over the count of
// samples. 3 levels more cover the integer transforms, the colour
// conversion and (for chroma) the averaging's rounding down.
double error_bound(const JQUANT_TBL* table, uint32_t width, uint32_t height) {
  double block_sum = 0;
  for (int k = 0; k < 64; ++k) block_sum += (table->quantval[k] / 2.0) * (table->quantval[k] / 2.0);
  const double blocks = double((width + 7) / 8) * double((height + 7) / 8);
  return std::sqrt(block_sum * blocks / (double(width) * height)) + 3.0;
}

// One plane's squared error and what its table allows.
struct PlaneError {
  const char* name;
  double squared = 0;
  uint64_t samples = 0;
  double bound = 0;
  void add(double decoded, double source) {
    squared += (decoded - source) * (decoded - source);
    ++samples;
  }
  void check() const {
    if (samples == 0) return;
    const double rms = std::sqrt(squared / double(samples));
    if (rms > bound) {
      fail(std::string(name) + " error " + std::to_string(rms) + " (PSNR " +
           std::to_string(20 * std::log10(255 / rms)) + " dB) above the table's bound " + std::to_string(bound));
    }
  }
};

const JQUANT_TBL* table_of(const jpeg_decompress_struct& info, int component) {
  const JQUANT_TBL* table = info.quant_tbl_ptrs[info.comp_info[component].quant_tbl_no];
  if (table == nullptr) fail("a component without a quantisation table");
  return table;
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
  const bool colour = expected.components == 3;
  if (colour && (info.comp_info[0].h_samp_factor != 2 || info.comp_info[0].v_samp_factor != 2 ||
                 info.comp_info[1].h_samp_factor != 1 || info.comp_info[1].v_samp_factor != 1 ||
                 info.comp_info[2].h_samp_factor != 1 || info.comp_info[2].v_samp_factor != 1)) {
    fail("chroma not subsampled 2 x 2");
  }
  const uint32_t chroma_width = (expected.width + 1) / 2, chroma_height = (expected.height + 1) / 2;
  PlaneError luma{"luma"}, cb{"Cb"}, cr{"Cr"};
  luma.bound = error_bound(table_of(info, 0), expected.width, expected.height);
  if (colour) {
    cb.bound = error_bound(table_of(info, 1), chroma_width, chroma_height);
    cr.bound = error_bound(table_of(info, 2), chroma_width, chroma_height);
  }
  // Y, Cb and Cr as coded; without fancy upsampling each chroma sample
  // comes out as it was decoded, over its 2 x 2 pixels.
  info.out_color_space = colour ? JCS_YCbCr : JCS_GRAYSCALE;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  std::vector<JSAMPLE> row(size_t(info.output_width) * size_t(info.output_components));
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    const double* source = expected.luma.data() + y * expected.width;
    for (size_t x = 0; x < expected.width; ++x) luma.add(row[x * size_t(info.output_components)], source[x]);
    if (!colour || y % 2 != 0) continue;
    for (size_t x = 0; x < expected.width; x += 2) {
      const size_t at = y / 2 * chroma_width + x / 2;
      cb.add(row[3 * x + 1], expected.cb[at]);
      cr.add(row[3 * x + 2], expected.cr[at]);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (!errors.warnings.empty()) fail("libjpeg-turbo warns: " + errors.warnings);
  luma.check();
  cb.check();
  cr.check();
}

}  // namespace kvfuzz
