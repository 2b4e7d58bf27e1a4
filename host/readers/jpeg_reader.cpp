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

#include "host/readers/colour_conversion.h"
#include "host/readers/input_error.h"

namespace kvhost {
namespace {

constexpr size_t input_buffer_bytes = 64 * 1024;
constexpr uint8_t exif_prefix[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char xmp_name[] = "http://ns.adobe.com/xap/1.0/";             // with its terminator
constexpr char extended_xmp_name[] = "http://ns.adobe.com/xmp/extension/";  // with its terminator
constexpr char photoshop_name[] = "Photoshop 3.0";                         // with its terminator
constexpr char icc_name[] = "ICC_PROFILE";                                 // with its terminator

bool named(const jpeg_saved_marker_ptr marker, const void* name, size_t length) {
  return marker->data_length >= length && std::memcmp(marker->data, name, length) == 0;
}

// What libjpeg works on. It reports errors by longjmp, which must not cross
// anything with a destructor: the functions that call into libjpeg keep no
// such locals, and this record lives outside them.
struct JpegState {
  JpegState() = default;
  // Not copyable because info points back into this same record (errors, source, client_data): a
  // copy would still refer to the old one, and libjpeg's memory would be destroyed twice.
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
  char warning[JMSG_LENGTH_MAX] = {};  // the first warning on damaged data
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
// Other warnings are damage libjpeg read past (data before a marker, a
// bad Huffman code): the first is kept for the user. A profile libjpeg
// cannot assemble is said as a lost profile instead.
void on_message(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) on_error(info);
  JpegState& state = state_of(info);
  if (code != JWRN_BOGUS_ICC && state.warning[0] == '\0') (*info->err->format_message)(info, state.warning);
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
  // A skip may run past the buffer: with 1000 bytes buffered, skipping 70000 leaves 69000, a full
  // refill of 65536 leaves 3464, and the refill after that covers the rest.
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
  jpeg_save_markers(&s.info, JPEG_APP0 + 13, 0xFFFF);
  jpeg_save_markers(&s.info, JPEG_COM, 0xFFFF);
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

// False when libjpeg cannot put the profile together from its segments.
bool icc_profile(JpegState& s, std::vector<uint8_t>& profile) {
  if (setjmp(s.jump)) return false;
  JOCTET* data = nullptr;
  unsigned int length = 0;
  const bool read = jpeg_read_icc_profile(&s.info, &data, &length) != 0;
  if (read) profile.assign(data, data + length);
  std::free(data);
  return read;
}

int32_t pels_per_metre(const jpeg_decompress_struct& info, UINT16 density) {
  if (density == 0) return 0;
  // Dots per inch: 300 gives 11811.02, which rounds to 11811. A 16-bit density cannot overflow
  // int32_t here or in the per-centimetre case below.
  if (info.density_unit == 1) return static_cast<int32_t>(density / 0.0254 + 0.5);
  if (info.density_unit == 2) return int32_t{density} * 100;
  return 0;  // an aspect ratio only
}

class JpegReader final : public ImageReader {
 public:
  JpegReader(std::unique_ptr<JpegState> state, std::unique_ptr<ByteCursor> input, ImageFormat format,
             std::unique_ptr<SrgbConversion> to_srgb)
      : ImageReader(std::move(format)), state_(std::move(state)), input_(std::move(input)),
        to_srgb_(std::move(to_srgb)), line_(size_t{state_->info.output_width} * static_cast<size_t>(state_->info.output_components)) {}

 protected:
  void read_rows(uint32_t /*top*/, uint32_t count, uint8_t* block) override {
    const auto out_stride = static_cast<size_t>(stride());
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* out = block + (count - 1 - i) * out_stride;
      if (!read_line(*state_, to_srgb_ ? line_.data() : out)) {
        throw InputError(failure_text(*state_));
      }
      if (to_srgb_) to_srgb_->to_bgr(line_.data(), 4, out, state_->info.output_width);
    }
    if (state_->warning[0] != '\0') note_once(damage_recovered_note(state_->warning));
  }

 private:
  std::unique_ptr<JpegState> state_;
  std::unique_ptr<ByteCursor> input_;
  std::unique_ptr<SrgbConversion> to_srgb_;  // CMYK and YCCK only
  // One decoded row. Has to stay declared after state_, which the constructor reads to size it.
  std::vector<uint8_t> line_;
};

// EXIF, XMP, the ICC profile, Photoshop's resources and comments; what
// cannot be carried is said: a second EXIF segment, extended XMP, other
// APP1 data, a profile whose segments do not make one.
void keep_metadata(JpegState& state, ImageFormat& format) {
  ImageMetadata& kept = format.metadata;
  bool icc_segments = false;
  bool empty_icc_segment = false;  // libjpeg takes the others as the whole profile
  bool second_exif = false;
  bool extended_xmp = false;
  bool other_app1 = false;
  bool second_photoshop = false;
  for (jpeg_saved_marker_ptr marker = state.info.marker_list; marker != nullptr; marker = marker->next) {
    const uint8_t* data = marker->data;
    const uint8_t* end = data + marker->data_length;
    if (marker->marker == JPEG_APP0 + 1) {
      if (named(marker, exif_prefix, sizeof exif_prefix) && marker->data_length > sizeof exif_prefix) {
        if (kept.exif.empty()) {
          kept.exif.assign(data + sizeof exif_prefix, end);
        } else {
          second_exif = true;
        }
      } else if (named(marker, xmp_name, sizeof xmp_name) && kept.xmp.empty()) {
        kept.xmp.assign(data + sizeof xmp_name, end);
      } else if (named(marker, extended_xmp_name, sizeof extended_xmp_name)) {
        extended_xmp = true;
      } else {
        other_app1 = true;
      }
    } else if (marker->marker == JPEG_APP0 + 2) {
      if (named(marker, icc_name, sizeof icc_name)) {
        icc_segments = true;
        empty_icc_segment = empty_icc_segment || marker->data_length <= sizeof icc_name + 2;
      }
    } else if (marker->marker == JPEG_APP0 + 13 && named(marker, photoshop_name, sizeof photoshop_name)) {
      if (kept.photoshop.empty()) {
        kept.photoshop.assign(data + sizeof photoshop_name, end);
      } else {
        second_photoshop = true;
      }
    } else if (marker->marker == JPEG_COM) {
      kept.comments.emplace_back(data, end);
    }
  }
  if ((!icc_profile(state, kept.icc_profile) || empty_icc_segment) && icc_segments) {
    kept.icc_profile.clear();
    format.losses.push_back("ICC profile (damaged: its segments are misnumbered, repeated, missing or empty)");
  }
  if (second_exif) format.losses.push_back("a second EXIF segment");
  if (extended_xmp) format.losses.push_back("extended XMP (more than one segment holds)");
  if (other_app1) format.losses.push_back("APP1 data that is neither EXIF nor XMP");
  if (second_photoshop) format.losses.push_back("a second Photoshop resource segment");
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
  std::unique_ptr<SrgbConversion> to_srgb;
  if (info.out_color_space == JCS_CMYK) {
    // Adobe's files store CMYK inverted (255 is no ink).
    const DeviceSamples samples = info.saw_Adobe_marker ? DeviceSamples::cmyk_8_inverted : DeviceSamples::cmyk_8;
    to_srgb = std::make_unique<SrgbConversion>(samples, format.metadata.icc_profile, format.notes, format.losses);
    format.metadata.icc_profile = srgb_profile();
  }
  return std::make_unique<JpegReader>(std::move(state), std::move(input), std::move(format), std::move(to_srgb));
}

}  // namespace kvhost
