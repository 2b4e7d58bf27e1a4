/*
 * Decodes the first frame of a GIF with giflib and places its rows on the logical screen, filled
 * with a background index where the frame does not reach. open_gif moves a decoder to that frame,
 * settles size, palette and notes, and hands the decoder, still standing before the pixel data, to
 * the reader. A second decoder with its own cursor counts the later frames, so the first one's
 * position is untouched. A plain frame is decoded as rows are read, so they must be asked for in
 * ascending order without gaps; an interlaced one is unpacked in the constructor.
 */
#include "host/readers/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/readers/input_error.h"
#include "host/readers/whole_image_bound.h"

namespace kvhost {
namespace {

// An interlaced frame is held whole; beyond this it is refused.
constexpr uint64_t max_interlaced_bytes = max_whole_image_bytes;

// The cursor reads all or nothing, so the request is first cut to what remains: with 10 bytes left
// and 256 asked for, 10 are delivered and giflib sees the short count. A failed read returns 0,
// like the end of the data.
int on_read(GifFileType* gif, GifByteType* into, int count) {
  auto* cursor = static_cast<ByteCursor*>(gif->UserData);
  if (count <= 0) return 0;
  const auto wanted = static_cast<size_t>(std::min<uint64_t>(cursor->remaining(), static_cast<uint64_t>(count)));
  return cursor->read(into, wanted) ? static_cast<int>(wanted) : 0;
}

// A giflib decoder on its own cursor over the source.
class GifDecoder {
 public:
  explicit GifDecoder(ByteSource& source) : cursor_(source) {
    int error = 0;
    gif_ = DGifOpen(&cursor_, on_read, &error);
    if (gif_ == nullptr) throw InputError(std::string("damaged GIF: ") + GifErrorString(error));
  }
  ~GifDecoder() {
    int ignored = 0;
    DGifCloseFile(gif_, &ignored);
  }
  // giflib keeps the address of cursor_ as its user data, so a decoder must stay where it was
  // built; it is handed on by unique_ptr, which moves the pointer alone.
  GifDecoder(const GifDecoder&) = delete;
  GifDecoder& operator=(const GifDecoder&) = delete;

  GifFileType* get() const { return gif_; }
  [[noreturn]] void fail() const {
    const char* why = GifErrorString(gif_->Error);
    throw InputError(std::string("damaged GIF: ") + (why == nullptr ? "unknown error" : why));
  }

  // Walks to the next frame's descriptor, reading the extensions before it
  // (the transparent index of a graphic control block among them, -1 for
  // none). False at the end of the file.
  bool next_frame(int* transparent) {
    while (true) {
      GifRecordType record = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &record) != GIF_OK) fail();
      if (record == TERMINATE_RECORD_TYPE) return false;
      if (record == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(gif_) != GIF_OK) fail();
        return true;
      }
      if (record != EXTENSION_RECORD_TYPE) continue;
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif_, &code, &block) != GIF_OK) fail();
      // A block starts with its length, then its data: bit 0 of block[1] says whether a
      // transparent index is given, and block[4] is that index. If several control blocks precede
      // a frame, the last one decides.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 && transparent != nullptr) {
        *transparent = (block[1] & 0x01) != 0 ? block[4] : -1;
      }
      // The remaining sub-blocks must be drained up to the null one before giflib can read the
      // next record type.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif_, &block) != GIF_OK) fail();
      }
    }
  }

  // Past the current frame's pixels without decoding them.
  void skip_frame_data() {
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif_, &code_size, &block) != GIF_OK) fail();
    while (block != nullptr) {
      if (DGifGetCodeNext(gif_, &block) != GIF_OK) fail();
    }
  }

 private:
  ByteCursor cursor_;
  GifFileType* gif_ = nullptr;
};

// Frames after the first, counted by a second decoder that only skips their
// data; a damaged tail counts what came before it.
uint32_t later_frames(ByteSource& source) {
  uint32_t frames = 0;
  try {
    GifDecoder scan(source);
    while (scan.next_frame(nullptr)) {
      // Counted before the data are skipped, so a frame whose data break off still counts.
      ++frames;
      scan.skip_frame_data();
    }
  } catch (const InputError&) {
  }
  // The test keeps 0 - 1 from wrapping when the scan fails before it reaches a frame.
  return frames > 1 ? frames - 1 : 0;
}

class GifReader final : public ImageReader {
 public:
  GifReader(std::unique_ptr<GifDecoder> gif, ImageFormat format, uint8_t background)
      : ImageReader(std::move(format)), gif_(std::move(gif)), background_(background) {
    const GifImageDesc& frame = gif_->get()->Image;
    frame_ = {frame.Left, frame.Top, frame.Width, frame.Height};
    line_.resize(static_cast<size_t>(frame_.width));
    if (frame.Interlace) decode_interlaced();
  }

 protected:
  // Lines are decoded from the top down but stored bottom row first: with count 4, row top goes to
  // 3 * out_stride and row top + 3 to 0.
  void read_rows(uint32_t top, uint32_t count, uint8_t* block) override {
    const auto out_stride = static_cast<size_t>(stride());
    for (uint32_t i = 0; i < count; ++i) screen_row(top + i, block + (count - 1 - i) * out_stride);
  }

 private:
  struct Frame {
    int left, top, width, height;
  };

  void screen_row(uint32_t y, uint8_t* out) {
    const auto width = static_cast<size_t>(format_.width);
    std::memset(out, background_, width);
    const auto row = static_cast<int64_t>(y) - frame_.top;
    // Rows above or below the frame stay background and must not take a line from the decoder.
    if (row < 0 || row >= frame_.height) return;
    const uint8_t* line = nullptr;
    if (!whole_.empty()) {
      line = whole_.data() + static_cast<size_t>(row) * line_.size();
    } else {
      // Rows come in order, so the frame's lines do too.
      if (DGifGetLine(gif_->get(), line_.data(), frame_.width) != GIF_OK) gif_->fail();
      line = line_.data();
    }
    const size_t left = static_cast<size_t>(frame_.left);
    if (left < width) std::memcpy(out + left, line, std::min(line_.size(), width - left));
  }

  void decode_interlaced() {
    const uint64_t bytes = uint64_t(frame_.width) * uint64_t(frame_.height);
    if (bytes > max_interlaced_bytes) {
      throw InputError("interlaced GIF too large: it has to be decoded whole, and would take " +
                       std::to_string(bytes >> 20) + " MiB");
    }
    whole_.resize(static_cast<size_t>(bytes));
    // Interlaced lines arrive in four passes. For a height of 10 the order is 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9.
    static constexpr int starts[] = {0, 4, 2, 1};
    static constexpr int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int row = starts[pass]; row < frame_.height; row += steps[pass]) {
        if (DGifGetLine(gif_->get(), whole_.data() + size_t(row) * line_.size(), frame_.width) != GIF_OK) {
          gif_->fail();
        }
      }
    }
  }

  std::unique_ptr<GifDecoder> gif_;
  uint8_t background_;
  Frame frame_{};
  std::vector<uint8_t> line_;
  std::vector<uint8_t> whole_;  // interlaced frames only
};

}  // namespace

std::unique_ptr<ImageReader> open_gif(ByteSource& source, const Background& flatten_onto) {
  auto gif = std::make_unique<GifDecoder>(source);
  int transparent = -1;
  if (!gif->next_frame(&transparent)) throw InputError("damaged GIF: no image in it");
  GifFileType* file = gif->get();
  const GifImageDesc& frame = file->Image;
  if (frame.Width < 1 || frame.Height < 1) throw InputError("damaged GIF: a frame without pixels");
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : file->SColorMap;
  if (colours == nullptr || colours->ColorCount < 1) throw InputError("damaged GIF: no colour table");

  // The logical screen, or the frame alone when the screen cannot hold it.
  ImageFormat format;
  format.width = file->SWidth;
  format.height = file->SHeight;
  // A frame 60 wide at Left 50 needs 110 columns; on a screen 100 wide the image becomes the
  // frame's own size. Its offsets are then zeroed, because the reader's constructor takes the
  // frame's place from this same descriptor.
  if (int64_t{frame.Left} + frame.Width > file->SWidth || int64_t{frame.Top} + frame.Height > file->SHeight) {
    format.width = frame.Width;
    format.height = frame.Height;
    file->Image.Left = 0;
    file->Image.Top = 0;
  }
  check_dimensions(format.width, format.height);
  std::vector<RGBQUAD> palette;
  const int entries = std::min(colours->ColorCount, 256);
  for (int i = 0; i < entries; ++i) {
    const GifColorType& c = colours->Colors[i];
    palette.push_back(RGBQUAD{c.Blue, c.Green, c.Red, 0});
  }
  format.bits = 8;
  format.palette = padded_palette(std::move(palette), 8);
  format.description = std::string("GIF") + (frame.Interlace ? ", interlaced" : "");
  // The transparent index's entry becomes the background: a palette still.
  if (transparent >= 0) {
    // The index was read from one byte, so it lies within these 256 entries; the others stay
    // opaque.
    uint8_t alpha[256];
    std::fill(alpha, alpha + 256, uint8_t{255});
    alpha[transparent] = 0;
    flatten_palette(format.palette, alpha, 256, flatten_onto);
    format.notes.push_back(flattened_note(flatten_onto));
  }
  if (const uint32_t later = later_frames(source); later > 0) {
    format.losses.push_back(std::to_string(later) + (later == 1 ? " later frame" : " later frames"));
  }
  const auto background = static_cast<uint8_t>(file->SColorMap != nullptr ? file->SBackGroundColor : 0);
  return std::make_unique<GifReader>(std::move(gif), std::move(format), background);
}

}  // namespace kvhost
