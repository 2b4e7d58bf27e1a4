#include "host/readers/jpeg_reader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "host/readers/input_error.h"

namespace kvhost {
namespace {

constexpr size_t input_buffer_bytes = 64 * 1024;
constexpr uint8_t exif_prefix[6] = {'E', 'x', 'i', 'f', 0, 0};

// What libjpeg works on. It reports errors by longjmp, which must not cross
// anything with a destructor: the functions that call into libjpeg keep no
// such locals, and this record lives outside them.
struct JpegState {
  JpegState() = default;
  JpegState(const JpegState&) = delete;
  JpegState& operator=(const JpegState&) = delete;
  ~JpegState() {
    if (created) jpeg_destroy_decompress(&info);
  }

  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  std::jmp_buf jump{};
  bool created = false;
  char message[JMSG_LENGTH_MAX] = {};
  int code = 0;       // libjpeg's message code of the failure
  int parameter = 0;  // its first number
  ByteCursor* input = nullptr;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(input_buffer_bytes);
};

JpegState& state_of(j_common_ptr info) { return *static_cast<JpegState*>(info->client_data); }

[[noreturn]] void on_error(j_common_ptr info) {
  JpegState& state = state_of(info);
  (*info->err->format_message)(info, state.message);
  state.code = info->err->msg_code;
  state.parameter = info->err->msg_parm.i[0];
  std::longjmp(state.jump, 1);
}

// What the user is told of a failure: what the file uses and this libjpeg
// does not decode is unsupported, anything else damage.
std::string failure_text(const JpegState& s) {
  const std::string detail = s.message;
  switch (s.code) {
    case JERR_BAD_PRECISION:
      return std::to_string(s.parameter) + "-bit JPEG is not supported by this build's libjpeg (it decodes " +
             std::to_string(BITS_IN_JSAMPLE) + "-bit samples only)";
    case JERR_SOF_UNSUPPORTED: {
      // SOF3/7/11/15 are lossless, SOF5-7 and SOF13-15 hierarchical.
      const int sof = s.parameter;
      const bool lossless = (sof & 3) == 3;
      const bool hierarchical = (sof >= 0xC5 && sof <= 0xC7) || (sof >= 0xCD && sof <= 0xCF);
      const char* process = lossless && hierarchical ? "lossless hierarchical"
                            : lossless              ? "lossless"
                            : hierarchical          ? "hierarchical"
                                                    : "this kind of";
      return std::string(process) + " JPEG is not supported by libjpeg (" + detail + ")";
    }
    case JERR_UNKNOWN_MARKER:
      if (s.parameter == 0xF7) return "JPEG-LS is not supported by libjpeg (a JPEG-LS frame marker, 0xF7)";
      break;
    case JERR_ARITH_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL: return "unsupported JPEG: " + detail;
    default: break;
  }
  return "damaged JPEG: " + detail;
}

// A file that ends early or whose data breaks off at a marker would decode
// with grey rows in place of the missing ones: that is an error here.
void on_message(j_common_ptr info, int level) {
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
    on_error(info);
  }
}

void on_init_source(j_decompress_ptr) {}
void on_term_source(j_decompress_ptr) {}

boolean on_fill_input(j_decompress_ptr info) {
  JpegState& state = state_of(reinterpret_cast<j_common_ptr>(info));
  const auto count = static_cast<size_t>(std::min<uint64_t>(state.input->remaining(), state.buffer.size()));
  if (count == 0 || !state.input->read(state.buffer.data(), count)) {
    // As libjpeg's own sources do: a warning, then an end-of-image marker.
    WARNMS(info, JWRN_JPEG_EOF);
    state.buffer[0] = 0xFF;
    state.buffer[1] = JPEG_EOI;
    info->src->next_input_byte = state.buffer.data();
    info->src->bytes_in_buffer = 2;
    return TRUE;
  }
  info->src->next_input_byte = state.buffer.data();
  info->src->bytes_in_buffer = count;
  return TRUE;
}

void on_skip_input(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto skip = static_cast<size_t>(count);
  while (skip > info->src->bytes_in_buffer) {
    skip -= info->src->bytes_in_buffer;
    info->src->bytes_in_buffer = 0;
    on_fill_input(info);
  }
  info->src->next_input_byte += skip;
  info->src->bytes_in_buffer -= skip;
}

// Reads the header and starts decompressing. False on a libjpeg error.
bool start(JpegState& s) {
  if (setjmp(s.jump)) return false;
  jpeg_create_decompress(&s.info);
  s.created = true;
  s.info.client_data = &s;
  s.info.src = &s.source;
  jpeg_save_markers(&s.info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&s.info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&s.info, TRUE);
  const J_COLOR_SPACE in = s.info.jpeg_color_space;
  if (s.info.num_components == 1) {
    s.info.out_color_space = JCS_GRAYSCALE;
  } else if (in == JCS_CMYK || in == JCS_YCCK) {
    s.info.out_color_space = JCS_CMYK;
  } else {
    s.info.out_color_space = JCS_EXT_BGR;
  }
  jpeg_start_decompress(&s.info);
  return true;
}

bool read_line(JpegState& s, uint8_t* row) {
  if (setjmp(s.jump)) return false;
  JSAMPROW rows[1] = {row};
  return jpeg_read_scanlines(&s.info, rows, 1) == 1;
}

bool icc_profile(JpegState& s, std::vector<uint8_t>& profile) {
  if (setjmp(s.jump)) return false;
  JOCTET* data = nullptr;
  unsigned int length = 0;
  if (jpeg_read_icc_profile(&s.info, &data, &length)) profile.assign(data, data + length);
  std::free(data);
  return true;
}

int32_t pels_per_metre(const jpeg_decompress_struct& info, UINT16 density) {
  if (density == 0) return 0;
  if (info.density_unit == 1) return static_cast<int32_t>(density / 0.0254 + 0.5);
  if (info.density_unit == 2) return int32_t{density} * 100;
  return 0;  // an aspect ratio only
}

class JpegReader final : public ImageReader {
 public:
  JpegReader(std::unique_ptr<JpegState> state, std::unique_ptr<ByteCursor> input, ImageFormat format)
      : ImageReader(std::move(format)), state_(std::move(state)), input_(std::move(input)),
        line_(size_t{state_->info.output_width} * static_cast<size_t>(state_->info.output_components)) {}

 protected:
  void read_rows(uint32_t /*top*/, uint32_t count, uint8_t* block) override {
    const auto out_stride = static_cast<size_t>(stride());
    const bool cmyk = state_->info.out_color_space == JCS_CMYK;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* out = block + (count - 1 - i) * out_stride;
      if (!read_line(*state_, cmyk ? line_.data() : out)) {
        throw InputError(failure_text(*state_));
      }
      if (cmyk) cmyk_to_bgr(out);
    }
  }

 private:
  // Adobe's files store CMYK inverted (0 is full ink); then R = C * K / 255.
  void cmyk_to_bgr(uint8_t* out) const {
    const bool inverted = state_->info.saw_Adobe_marker;
    for (size_t x = 0; x < state_->info.output_width; ++x) {
      uint32_t c = line_[4 * x], m = line_[4 * x + 1], y = line_[4 * x + 2], k = line_[4 * x + 3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      out[3 * x + 0] = static_cast<uint8_t>((y * k + 127) / 255);
      out[3 * x + 1] = static_cast<uint8_t>((m * k + 127) / 255);
      out[3 * x + 2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
  }

  std::unique_ptr<JpegState> state_;
  std::unique_ptr<ByteCursor> input_;
  std::vector<uint8_t> line_;
};

void keep_metadata(JpegState& state, ImageFormat& format) {
  if (!icc_profile(state, format.metadata.icc_profile)) {
    format.metadata.icc_profile.clear();
    format.losses.push_back("ICC profile (damaged)");
  }
  bool xmp = false;
  for (jpeg_saved_marker_ptr marker = state.info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1) continue;
    if (marker->data_length > sizeof exif_prefix && std::memcmp(marker->data, exif_prefix, sizeof exif_prefix) == 0) {
      if (format.metadata.exif.empty()) {
        format.metadata.exif.assign(marker->data + sizeof exif_prefix, marker->data + marker->data_length);
      }
    } else {
      xmp = true;
    }
  }
  if (xmp) format.losses.push_back("XMP and other APP1 data");
}

}  // namespace

std::unique_ptr<ImageReader> open_jpeg(ByteSource& source) {
  auto state = std::make_unique<JpegState>();
  auto input = std::make_unique<ByteCursor>(source);
  state->input = input.get();
  state->info.err = jpeg_std_error(&state->errors);
  state->errors.error_exit = on_error;
  state->errors.emit_message = on_message;
  state->source.init_source = on_init_source;
  state->source.fill_input_buffer = on_fill_input;
  state->source.skip_input_data = on_skip_input;
  state->source.resync_to_restart = jpeg_resync_to_restart;
  state->source.term_source = on_term_source;
  if (!start(*state)) throw InputError(failure_text(*state));

  const jpeg_decompress_struct& info = state->info;
  check_dimensions(info.output_width, info.output_height);
  ImageFormat format;
  format.width = static_cast<int32_t>(info.output_width);
  format.height = static_cast<int32_t>(info.output_height);
  if (info.out_color_space == JCS_GRAYSCALE) {
    format.bits = 8;
    format.palette = grey_palette();
    format.description = "JPEG grey";
  } else {
    format.bits = 24;
    format.description = info.out_color_space == JCS_CMYK ? "JPEG CMYK" : "JPEG colour";
  }
  if (info.progressive_mode) format.description += ", progressive";
  if (info.arith_code) format.description += ", arithmetic-coded";
  format.x_pels_per_metre = pels_per_metre(info, info.X_density);
  format.y_pels_per_metre = pels_per_metre(info, info.Y_density);
  keep_metadata(*state, format);
  return std::make_unique<JpegReader>(std::move(state), std::move(input), std::move(format));
}

}  // namespace kvhost
