#include "host/readers/jpeg_reader.h"

#include <algorithm>
#include <climits>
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
#include "host/readers/whole_image_bound.h"

namespace kvhost {
namespace {

constexpr size_t input_buffer_bytes = 64 * 1024;
constexpr uint8_t exif_prefix[6] = {'E', 'x', 'i', 'f', 0, 0};

// A progressive file may repeat scans without end, each one a pass over the
// whole coefficient buffer: a few kilobytes could keep the decoder busy for
// minutes. Real encoders use about ten; libtiff stops JPEG data at 100.
constexpr int max_scans = 100;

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
  jpeg_progress_mgr progress{};
  char message[JMSG_LENGTH_MAX] = {};
  bool refused = false;  // message is the host's own refusal, not libjpeg's
  ByteCursor* input = nullptr;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(input_buffer_bytes);
};

JpegState& state_of(j_common_ptr info) { return *static_cast<JpegState*>(info->client_data); }

std::string failure(const JpegState& state) {
  return state.refused ? std::string(state.message) : std::string("damaged JPEG: ") + state.message;
}

// Ends libjpeg's work with the host's own message, whole (no "damaged
// JPEG" before it). Plain text only: longjmp skips destructors.
[[noreturn]] void refuse(j_common_ptr info) {
  state_of(info).refused = true;
  std::longjmp(state_of(info).jump, 1);
}

// "more than": libjpeg's memory manager only says that it is over.
[[noreturn]] void refuse_as_too_large(j_common_ptr info, uint64_t bytes, bool more_than = false) {
  std::snprintf(state_of(info).message, JMSG_LENGTH_MAX,
                "JPEG too large: its coefficients are held whole (progressive or several scans), and would take "
                "%s%llu MiB",
                more_than ? "more than " : "", static_cast<unsigned long long>(bytes >> 20));
  refuse(info);
}

[[noreturn]] void on_error(j_common_ptr info) {
  // libjpeg's memory manager stops at max_memory_to_use this way: it has no
  // temporary files to go on with.
  if (info->err->msg_code == JERR_NO_BACKING_STORE) refuse_as_too_large(info, max_whole_image_bytes, true);
  JpegState& state = state_of(info);
  (*info->err->format_message)(info, state.message);
  std::longjmp(state.jump, 1);
}

// Called as the decoder goes, between rows of blocks of every scan.
void on_progress(j_common_ptr info) {
  const auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
  if (decoder->input_scan_number > max_scans) {
    std::snprintf(state_of(info).message, JMSG_LENGTH_MAX,
                  "JPEG with more than %d scans: refused, as no encoder writes so many", max_scans);
    refuse(info);
  }
}

// A file of several scans is decoded into a buffer of every block's
// coefficients first, of each component's blocks rounded up to whole MCUs.
uint64_t coefficient_bytes(j_decompress_ptr info) {
  if (!jpeg_has_multiple_scans(info)) return 0;
  uint64_t bytes = 0;
  for (int c = 0; c < info->num_components; ++c) {
    const jpeg_component_info& component = info->comp_info[c];
    const uint64_t h = std::max(component.h_samp_factor, 1), v = std::max(component.v_samp_factor, 1);
    const uint64_t columns = (component.width_in_blocks + h - 1) / h * h;
    const uint64_t rows = (component.height_in_blocks + v - 1) / v * v;
    bytes += columns * rows * sizeof(JBLOCK);
  }
  return bytes;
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
  s.info.progress = &s.progress;
  s.info.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(max_whole_image_bytes, LONG_MAX));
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
  // Refused before libjpeg allocates it.
  const uint64_t coefficients = coefficient_bytes(&s.info);
  if (coefficients > max_whole_image_bytes) refuse_as_too_large(reinterpret_cast<j_common_ptr>(&s.info), coefficients);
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
        throw InputError(failure(*state_));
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
  state->progress.progress_monitor = on_progress;
  if (!start(*state)) throw InputError(failure(*state));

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
  format.x_pels_per_metre = pels_per_metre(info, info.X_density);
  format.y_pels_per_metre = pels_per_metre(info, info.Y_density);
  keep_metadata(*state, format);
  return std::make_unique<JpegReader>(std::move(state), std::move(input), std::move(format));
}

}  // namespace kvhost
