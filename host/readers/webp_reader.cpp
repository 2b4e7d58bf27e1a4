/*
 * Reads a WebP file into memory, decodes its image at once and then serves rows from that buffer.
 * open_webp walks the container first, for the size, the alpha and animation flags and the
 * metadata, and applies the size limits before pixels are allocated. It then takes one of two
 * decoders: decode_still yields padded BGR rows, or BGRA when there is alpha, and
 * decode_first_frame yields a BGRA canvas. WebpReader is told which layout it holds and blends
 * BGRA onto the background only when rows are asked for.
 */
#include "host/readers/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/readers/input_error.h"
#include "host/readers/whole_image_bound.h"

namespace kvhost {
namespace {

// libwebp decodes from memory: the file is read whole, and so is the
// decoded image (or, for an animation, its BGRA canvas).
constexpr uint64_t max_held_bytes = max_whole_image_bytes;
constexpr uint8_t exif_prefix[6] = {'E', 'x', 'i', 'f', 0, 0};

struct DemuxDeleter {
  // libwebpdemux objects must go back through their own delete functions; with these deleters that
  // also happens when an InputError is thrown.
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

std::vector<uint8_t> whole_file(ByteSource& source) {
  // Tested before the vector is allocated, so an oversized file costs no memory.
  if (source.size() > max_held_bytes) {
    throw InputError("WebP file too large (" + std::to_string(source.size() >> 20) + " MiB; at most " +
                     std::to_string(max_held_bytes >> 20) + " MiB are read)");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(source.size()));
  if (!source.read_at(0, bytes.data(), bytes.size())) throw InputError("cannot be read");
  return bytes;
}

std::vector<uint8_t> chunk(const WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator iterator;
  std::vector<uint8_t> payload;
  // Asks for the first chunk of that name; a file without one gives an empty vector. The payload
  // is copied, so it stays usable after the iterator and the demuxer are gone.
  if (WebPDemuxGetChunk(demux, fourcc, 1, &iterator)) {
    payload.assign(iterator.chunk.bytes, iterator.chunk.bytes + iterator.chunk.size);
    WebPDemuxReleaseChunkIterator(&iterator);
  }
  return payload;
}

const char* status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends early";
    default: return "bad bitstream";
  }
}

class WebpReader final : public ImageReader {
 public:
  // bgra: pixels holds 4 bytes a pixel (straight alpha), rows unpadded,
  // flattened onto the background as they are handed out; else the
  // bitmap's rows.
  WebpReader(ImageFormat format, std::vector<uint8_t> pixels, bool bgra, const Background& background)
      : ImageReader(std::move(format)), pixels_(std::move(pixels)), bgra_(bgra), background_(background) {}

 protected:
  // Rows are stored top first but the block is filled bottom first: with count 3, row top goes to
  // the third row of the block and row top + 2 to the first. The whole image is in memory, so
  // blocks can be asked for in any order.
  void read_rows(uint32_t top, uint32_t count, uint8_t* block) override {
    const auto out_stride = static_cast<size_t>(stride());
    const auto width = static_cast<size_t>(format_.width);
    // BGR rows were decoded with the bitmap's padding, so they are copied whole; BGRA rows have
    // none and are stepped by 4 * width.
    const size_t in_stride = bgra_ ? 4 * width : out_stride;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* in = pixels_.data() + size_t{top + i} * in_stride;
      uint8_t* out = block + (count - 1 - i) * out_stride;
      if (!bgra_) {
        std::memcpy(out, in, out_stride);
        continue;
      }
      for (size_t x = 0; x < width; ++x) {
        const uint8_t alpha = in[4 * x + 3];
        // Stays set across calls once a pixel that is not opaque has been seen. An image that has
        // an alpha channel but is fully opaque therefore gets no note.
        transparent_ = transparent_ || alpha != 255;
        // Both sides are in B, G, R order, so each byte is paired with the matching background
        // channel. Black at alpha 128 over white gives (0 + 255 * 127 + 127) / 255 = 127.
        out[3 * x + 0] = over(in[4 * x + 0], alpha, background_.blue);
        out[3 * x + 1] = over(in[4 * x + 1], alpha, background_.green);
        out[3 * x + 2] = over(in[4 * x + 2], alpha, background_.red);
      }
    }
    if (transparent_) note_once(flattened_note(background_));
  }

 private:
  std::vector<uint8_t> pixels_;  // top row first
  bool bgra_;
  Background background_;
  bool transparent_ = false;
};

// A still image straight into rows laid out as the bitmap's.
// With alpha, 4 bytes a pixel (straight alpha), rows unpadded.
std::vector<uint8_t> decode_still(const std::vector<uint8_t>& file, const ImageFormat& format, bool alpha) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw InputError("the WebP decoder does not match its headers");
  // The opaque stride has to equal the reader's stride(), by which read_rows copies these rows.
  const size_t stride = alpha ? size_t{4} * static_cast<size_t>(format.width) : row_stride(format.width, 24);
  std::vector<uint8_t> pixels(stride * static_cast<size_t>(format.height));
  config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  // libwebp writes straight into pixels, so the buffer must have its full size before the decode
  // and must not be resized during it.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  // Fits an int, since open_webp has already limited 4 * width * height to 2^30.
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = pixels.size();
  const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
  // Called before the status is tested, so a failed decode is cleaned up too. It leaves external
  // memory alone, and pixels remains valid.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) throw InputError(std::string("damaged WebP: ") + status_text(status));
  return pixels;
}

// The first frame of an animation, composed on its canvas.
std::vector<uint8_t> decode_first_frame(const std::vector<uint8_t>& file, const ImageFormat& format) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw InputError("the WebP decoder does not match its headers");
  // This mode is not premultiplied, which is what the blend with over in read_rows expects.
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  // Only points at the file's bytes: file has to outlive the decoder.
  const WebPData data = {file.data(), file.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (decoder == nullptr || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
    throw InputError("damaged WebP: its first frame cannot be decoded");
  }
  // The canvas belongs to the decoder and goes with it on return, hence the copy. Its length
  // follows from the canvas size that open_webp read from the container.
  return std::vector<uint8_t>(canvas, canvas + size_t{4} * static_cast<size_t>(format.width) *
                                                   static_cast<size_t>(format.height));
}

}  // namespace

std::unique_ptr<ImageReader> open_webp(ByteSource& source, const Background& background) {
  const std::vector<uint8_t> file = whole_file(source);
  const WebPData data = {file.data(), file.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  // The partial parser reports how far it got, which lets a file that ends early be told apart
  // from a broken container.
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&data, &state));
  if (demux == nullptr || state == WEBP_DEMUX_PARSE_ERROR) throw InputError("damaged WebP: bad container");
  if (state != WEBP_DEMUX_DONE) throw InputError("damaged WebP: the file ends early");

  const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  const uint32_t frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
  const bool animated = (flags & ANIMATION_FLAG) != 0;
  ImageFormat format;
  format.width = static_cast<int32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  format.height = static_cast<int32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  check_dimensions(format.width, format.height);
  // Counts 4 bytes a pixel even for opaque images, which need fewer. A canvas of 16384 x 16384
  // comes to exactly 2^30 bytes and still passes. The 64-bit factors keep the product from
  // overflowing.
  if (uint64_t{4} * static_cast<uint64_t>(format.width) * static_cast<uint64_t>(format.height) > max_held_bytes) {
    throw InputError("WebP image too large to decode whole");
  }
  if (frames == 0) throw InputError("damaged WebP: no image in it");
  format.bits = 24;
  WebPBitstreamFeatures features;
  bool lossless = false;
  bool alpha = (flags & ALPHA_FLAG) != 0;
  WebPIterator frame;
  // Alpha counts when either the container's flag or the first frame's bitstream declares it.
  // Features that cannot be read are no error here: the flag alone then decides, and damage is
  // reported by the decoder later.
  if (WebPDemuxGetFrame(demux.get(), 1, &frame)) {
    if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) == VP8_STATUS_OK) {
      // libwebp reports 2 for a lossless bitstream and 1 for a lossy one.
      lossless = features.format == 2;
      alpha = alpha || features.has_alpha != 0;
    }
    WebPDemuxReleaseIterator(&frame);
  }
  format.description = animated ? "WebP animation" : lossless ? "WebP lossless" : "WebP lossy";
  format.metadata.icc_profile = chunk(demux.get(), "ICCP");
  std::vector<uint8_t> exif = chunk(demux.get(), "EXIF");
  // Some writers keep JPEG's prefix in the chunk; the output adds its own.
  if (exif.size() >= sizeof exif_prefix && std::memcmp(exif.data(), exif_prefix, sizeof exif_prefix) == 0) {
    exif.erase(exif.begin(), exif.begin() + sizeof exif_prefix);
  }
  format.metadata.exif = std::move(exif);
  format.metadata.xmp = chunk(demux.get(), "XMP ");
  // An animation of 5 frames reports "4 later frames of the animation"; one with a single frame
  // loses nothing.
  if (animated && frames > 1) {
    format.losses.push_back(std::to_string(frames - 1) + (frames == 2 ? " later frame" : " later frames") +
                            " of the animation");
  }
  // The metadata has been copied out by now, so the demuxer can go before the large decode buffers
  // are allocated.
  demux.reset();

  // Goes by the flag, not the frame count: WebPDecode does not take animated files, and even a
  // single frame may cover just part of its canvas. The canvas is BGRA whatever alpha says, hence
  // the fixed true.
  if (animated) {
    std::vector<uint8_t> canvas = decode_first_frame(file, format);
    return std::make_unique<WebpReader>(std::move(format), std::move(canvas), true, background);
  }
  std::vector<uint8_t> pixels = decode_still(file, format, alpha);
  return std::make_unique<WebpReader>(std::move(format), std::move(pixels), alpha, background);
}

}  // namespace kvhost
