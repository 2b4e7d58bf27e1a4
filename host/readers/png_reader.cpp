#include "host/readers/png_reader.h"

#include "host/readers/input_error.h"
#include "host/readers/png_exif.h"
#include "host/readers/transparency.h"
#include "host/readers/whole_image_bound.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kvhost {
namespace {

// Interlaced images are held whole; beyond this they are refused.
constexpr uint64_t max_interlaced_bytes = max_whole_image_bytes;
// libpng holds each ancillary chunk whole, as long as its header says:
// without a limit 150 bytes of file can make it take 2 GiB.
constexpr png_alloc_size_t max_chunk_bytes = png_alloc_size_t{8} << 20;
// How many text, palette suggestion and unknown chunks libpng keeps at most.
constexpr png_uint_32 max_cached_chunks = 128;
// Chunks whose contents are never used: libpng skips them, reading through
// without holding them in memory. (It allocates an eXIf chunk by its stated
// length, 2 GiB for 150 bytes of file, with no regard to the limit above.)
// (XMP in iTXt and eXIf are read apart, png_exif.h.)
constexpr png_byte unused_chunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf";

// What libpng works on. libpng reports errors by longjmp, which must not
// cross anything with a destructor: the functions that call into libpng keep
// no such locals, and this record lives outside them.
struct PngState {
  PngState() = default;
  PngState(const PngState&) = delete;
  PngState& operator=(const PngState&) = delete;
  ~PngState() { png_destroy_read_struct(&png, &info, nullptr); }

  png_structp png = nullptr;
  png_infop info = nullptr;
  ByteCursor* input = nullptr;
  char message[256] = {};
  char warning[256] = {};  // the last one: libpng tells why IHDR is refused so
  char iccp_refused[256] = {};  // libpng's word on an iCCP chunk it would not take
  char damage[256] = {};        // the first other warning: damage libpng read past
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int color_type = 0;
  int interlace = 0;
  size_t row_bytes = 0;
  png_color palette[256] = {};
  int palette_size = 0;
  int bit_depth = 0;
  bool has_trns = false;
  bool alpha = false;                 // rows come with an alpha sample (tRNS made into one too)
  png_byte palette_alpha[256] = {};   // tRNS of a palette image
  int palette_alpha_count = 0;
  std::vector<uint8_t> icc_profile;
  png_uint_32 x_ppm = 0;
  png_uint_32 y_ppm = 0;
  bool density_in_metres = false;
};

void on_png_error(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text == nullptr ? "PNG error" : text);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->warning, sizeof state->warning, "%s", text == nullptr ? "" : text);
  // libpng drops a profile it finds wrong with a warning like this one.
  if (text == nullptr) return;
  if (std::strncmp(text, "iCCP: ", 6) == 0) {
    if (state->iccp_refused[0] == '\0') std::snprintf(state->iccp_refused, sizeof state->iccp_refused, "%s", text + 6);
  } else if (std::strncmp(text, "eXIf: ", 6) == 0 || std::strncmp(text, "iTXt: ", 6) == 0) {
    // Those chunks are read apart, and their damage said as a lost EXIF or XMP.
  } else if (std::strstr(text, "exceeds user limit") == nullptr && state->damage[0] == '\0') {
    std::snprintf(state->damage, sizeof state->damage, "%s", text);
  }
}

void on_png_read(png_structp png, png_bytep into, size_t count) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (!state->input->read(into, count)) png_error(png, "truncated PNG data");
}

// The ICC profile (iCCP); EXIF is read apart (png_exif.h).
void keep_metadata(PngState& s) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &length) != 0 && profile != nullptr) {
    s.icc_profile.assign(profile, profile + length);
  }
  s.has_trns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
}

// Reads the header and sets up the transformations. False on a libpng error.
bool read_header(PngState& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_read_info(s.png, s.info);
  int& bit_depth = s.bit_depth;
  png_get_IHDR(s.png, s.info, &s.width, &s.height, &bit_depth, &s.color_type, &s.interlace, nullptr, nullptr);
  if (bit_depth == 16) png_set_scale_16(s.png);
  keep_metadata(s);
  if (s.color_type == PNG_COLOR_TYPE_PALETTE) {
    if (bit_depth < 8) png_set_packing(s.png);
    png_colorp entries = nullptr;
    if (png_get_PLTE(s.png, s.info, &entries, &s.palette_size) != 0 && s.palette_size > 0) {
      if (s.palette_size > 256) s.palette_size = 256;
      std::memcpy(s.palette, entries, sizeof(png_color) * static_cast<size_t>(s.palette_size));
    }
    png_bytep alpha = nullptr;
    if (s.has_trns && png_get_tRNS(s.png, s.info, &alpha, &s.palette_alpha_count, nullptr) != 0 && alpha != nullptr) {
      s.palette_alpha_count = std::min(s.palette_alpha_count, 256);
      std::memcpy(s.palette_alpha, alpha, static_cast<size_t>(s.palette_alpha_count));
    } else {
      s.palette_alpha_count = 0;
    }
  } else {
    if ((s.color_type & PNG_COLOR_MASK_COLOR) == 0) {
      if (bit_depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    } else {
      png_set_bgr(s.png);
    }
    // A tRNS key colour becomes an alpha sample, flattened like any other.
    if (s.has_trns) png_set_tRNS_to_alpha(s.png);
    s.alpha = s.has_trns || (s.color_type & PNG_COLOR_MASK_ALPHA) != 0;
  }
  png_uint_32 x = 0;
  png_uint_32 y = 0;
  int unit = 0;
  if (png_get_pHYs(s.png, s.info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
    s.x_ppm = x;
    s.y_ppm = y;
    s.density_in_metres = true;
  }
  if (s.interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  s.row_bytes = png_get_rowbytes(s.png, s.info);
  return true;
}

bool read_row(PngState& s, uint8_t* row) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_read_row(s.png, row, nullptr);
  return true;
}

bool read_image(PngState& s, uint8_t** rows) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_read_image(s.png, rows);
  return true;
}

int32_t pels(png_uint_32 value) { return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value); }

class PngReader final : public ImageReader {
 public:
  PngReader(std::unique_ptr<PngState> state, std::unique_ptr<ByteCursor> input, ImageFormat format,
            const Background& background)
      : ImageReader(std::move(format)), state_(std::move(state)), input_(std::move(input)), background_(background) {
    if (state_->interlace != PNG_INTERLACE_NONE) decode_whole();
    if (state_->alpha && whole_.empty()) line_.resize(state_->row_bytes);
  }

 protected:
  void read_rows(uint32_t top, uint32_t count, uint8_t* block) override {
    const auto out_stride = static_cast<size_t>(stride());
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* out = block + (count - 1 - i) * out_stride;
      if (!whole_.empty()) {
        const uint8_t* row = whole_.data() + (size_t{top} + i) * state_->row_bytes;
        if (state_->alpha) {
          flatten(row, out);
        } else {
          std::memcpy(out, row, state_->row_bytes);
        }
      } else if (!read_row(*state_, state_->alpha ? line_.data() : out)) {
        throw InputError(std::string("damaged PNG: ") + state_->message);
      } else if (state_->alpha) {
        flatten(line_.data(), out);
      }
    }
    if (state_->damage[0] != '\0') note_once(damage_recovered_note(state_->damage));
  }

 private:
  // Grey and alpha, or BGR and alpha, into the bitmap's grey or BGR.
  void flatten(const uint8_t* in, uint8_t* out) {
    const auto width = static_cast<size_t>(format_.width);
    const bool colour_in = (state_->color_type & PNG_COLOR_MASK_COLOR) != 0;
    const size_t n = colour_in ? 4 : 2;
    const Background& bg = background_;
    bool transparent = false;
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* p = in + x * n;
      const uint8_t alpha = p[n - 1];
      transparent = transparent || alpha != 255;
      if (format_.bits == 8) {
        out[x] = over(p[0], alpha, bg.red);
      } else {
        const uint8_t b = p[0], g = colour_in ? p[1] : p[0], r = colour_in ? p[2] : p[0];
        out[3 * x + 0] = over(b, alpha, bg.blue);
        out[3 * x + 1] = over(g, alpha, bg.green);
        out[3 * x + 2] = over(r, alpha, bg.red);
      }
    }
    if (transparent) note_once(flattened_note(bg));
  }

  void decode_whole() {
    const uint64_t bytes = uint64_t{state_->row_bytes} * state_->height;
    if (bytes > max_interlaced_bytes) {
      throw InputError("interlaced PNG too large: it has to be decoded whole, and would take " +
                       std::to_string(bytes >> 20) + " MiB");
    }
    whole_.resize(static_cast<size_t>(bytes));
    std::vector<uint8_t*> rows(state_->height);
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = whole_.data() + r * state_->row_bytes;
    if (!read_image(*state_, rows.data())) throw InputError(std::string("damaged PNG: ") + state_->message);
  }

  std::unique_ptr<PngState> state_;
  std::unique_ptr<ByteCursor> input_;
  Background background_;
  std::vector<uint8_t> whole_;  // interlaced images only, top row first
  std::vector<uint8_t> line_;   // a row with alpha, before it is flattened
};

}  // namespace

std::unique_ptr<ImageReader> open_png(ByteSource& source, const Background& background) {
  auto state = std::make_unique<PngState>();
  auto input = std::make_unique<ByteCursor>(source);
  state->input = input.get();
  state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), on_png_error, on_png_warning);
  if (state->png != nullptr) state->info = png_create_info_struct(state->png);
  if (state->png == nullptr || state->info == nullptr) throw InputError("out of memory for the PNG decoder");
  png_set_read_fn(state->png, state.get(), on_png_read);
  png_set_user_limits(state->png, max_image_side, max_image_side);
  png_set_chunk_malloc_max(state->png, max_chunk_bytes);
#if defined(PNG_IGNORE_ADLER32)
  // The zlib stream's Adler-32 is not checked: every IDAT chunk's CRC still
  // is, over the same bytes, and skipping the second checksum takes 5% off
  // the decoding of a large photograph (82 to 78 ms at 4 MP; libspng took 97).
  png_set_option(state->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_set_chunk_cache_max(state->png, max_cached_chunks);
  png_set_keep_unknown_chunks(state->png, PNG_HANDLE_CHUNK_NEVER, unused_chunks, sizeof unused_chunks / 5);

  if (!read_header(*state)) {
    // The size limit set above is the one refusal that is not damage.
    if (std::strstr(state->warning, "exceeds user limit") != nullptr) {
      throw InputError(std::string("image too large (") + state->warning + "); JPEG sides are at most " +
                       std::to_string(max_image_side) + " pixels");
    }
    throw InputError(std::string("damaged PNG: ") + state->message);
  }
  check_dimensions(state->width, state->height);

  ImageFormat format;
  format.width = static_cast<int32_t>(state->width);
  format.height = static_cast<int32_t>(state->height);
  size_t expected_row = state->width;
  if (state->color_type == PNG_COLOR_TYPE_PALETTE) {
    if (state->palette_size == 0) throw InputError("damaged PNG: a palette image without a palette");
    std::vector<RGBQUAD> entries(static_cast<size_t>(state->palette_size));
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i] = RGBQUAD{state->palette[i].blue, state->palette[i].green, state->palette[i].red, 0};
    }
    // Kept a palette: its entries are flattened instead of the pixels.
    if (flatten_palette(entries, state->palette_alpha, static_cast<size_t>(state->palette_alpha_count), background)) {
      format.notes.push_back(flattened_note(background));
    }
    format.bits = 8;
    format.palette = padded_palette(std::move(entries), 8);
    format.description = "PNG palette";
  } else if ((state->color_type & PNG_COLOR_MASK_COLOR) == 0 && (!state->alpha || background.grey())) {
    format.bits = 8;
    format.palette = grey_palette();
    format.description = "PNG grey";
    if (state->alpha) expected_row *= 2;
  } else {
    // Grey with alpha over a coloured background is colour.
    format.bits = 24;
    const bool colour = (state->color_type & PNG_COLOR_MASK_COLOR) != 0;
    expected_row *= state->alpha ? (colour ? 4 : 2) : 3;
    format.description = colour ? "PNG colour" : "PNG grey";
  }
  if (state->alpha) format.description += (state->has_trns ? ", tRNS" : ", alpha");
  if (state->bit_depth == 16) format.losses.push_back("16-bit samples (rounded to 8 bits)");
  format.metadata.icc_profile = std::move(state->icc_profile);
  PngExif exif = find_png_exif(source);
  format.metadata.exif = std::move(exif.bytes);
  format.metadata.xmp = std::move(exif.xmp);
  if (exif.too_large) format.losses.push_back("EXIF (more than one JPEG segment holds)");
  if (exif.damaged) format.losses.push_back("EXIF (damaged: its chunk's CRC is wrong)");
  if (exif.xmp_loss != nullptr) format.losses.push_back(exif.xmp_loss);
  if (state->iccp_refused[0] != '\0') {
    format.losses.push_back(std::string("ICC profile (refused by libpng: ") + state->iccp_refused + ")");
  }
  if (state->interlace != PNG_INTERLACE_NONE) format.description += ", interlaced";
  if (state->density_in_metres) {
    format.x_pels_per_metre = pels(state->x_ppm);
    format.y_pels_per_metre = pels(state->y_ppm);
  }
  if (state->row_bytes != expected_row) throw InputError("unsupported PNG layout");

  return std::make_unique<PngReader>(std::move(state), std::move(input), std::move(format), background);
}

}  // namespace kvhost
