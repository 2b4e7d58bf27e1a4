/*
 * Encodes a test picture as WebP bytes in memory with libwebp. A spec with later frames goes
 * through the animation encoder, otherwise through the single-image one; both take their settings
 * and their pixel import from the same helpers. The finished file then passes through a mux step
 * that adds an ICC profile or EXIF data if the spec has them. A libwebp failure that is checked
 * surfaces as a std::runtime_error.
 */
#include <webp/encode.h>
#include <webp/mux.h>

#include <stdexcept>

#include "tests/host/support/library_files.h"

namespace hosttest {
namespace {

// RGBA samples of the picture; with alpha, the left half fades in.
Bytes rgba_of(const Picture& p, bool alpha, int shift) {
  Bytes rgba;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // The shift wraps round the row: at width 10 and shift 17, x = 0 takes column 7. Alpha below
      // depends on the unshifted x, so the fade stays put while the colours move.
      const Rgb c = p.at((x + shift) % p.width, y);
      // At width 8 the left half gets 0, 63, 127, 191 and the rest 255. At width 1 the half is 0,
      // so the comparison fails before the division by zero is reached.
      const int a = alpha && x < p.width / 2 ? 255 * x / (p.width / 2) : 255;
      rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<uint8_t>(a)});
    }
  }
  return rgba;
}

WebPConfig config_of(const WebpSpec& spec) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw std::runtime_error("libwebp's encoder does not match its headers");
  config.lossless = spec.lossless ? 1 : 0;
  // In lossless mode quality sets the compression effort, not the loss.
  config.quality = spec.lossless ? 75 : 90;
  config.exact = 1;  // keep the colour under transparent pixels
  return config;
}

// On success the picture owns its own copy of the samples, so the caller must release it with
// WebPPictureFree.
void import(WebPPicture& picture, const Picture& p, const WebpSpec& spec, int shift) {
  if (!WebPPictureInit(&picture)) throw std::runtime_error("WebPPictureInit failed");
  picture.width = p.width;
  picture.height = p.height;
  picture.use_argb = 1;
  const Bytes rgba = rgba_of(p, spec.alpha, shift);
  if (!WebPPictureImportRGBA(&picture, rgba.data(), 4 * p.width)) throw std::runtime_error("import failed");
}

Bytes still(const Picture& p, const WebpSpec& spec) {
  WebPConfig config = config_of(spec);
  WebPPicture picture;
  import(picture, p, spec, 0);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  // Copied before the writer is cleared, since clearing frees that memory; the result is tested
  // only after the cleanup.
  Bytes bytes(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!ok) throw std::runtime_error("encoding a test WebP failed");
  return bytes;
}

Bytes animation(const Picture& p, const WebpSpec& spec) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) throw std::runtime_error("WebPAnimEncoderOptionsInit failed");
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(p.width, p.height, &options);
  WebPConfig config = config_of(spec);
  int timestamp = 0;
  for (int frame = 0; frame <= spec.later_frames; ++frame, timestamp += 100) {
    WebPPicture picture;
    import(picture, p, spec, frame * 17);
    const bool ok = WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0;
    WebPPictureFree(&picture);
    if (!ok) throw std::runtime_error("adding a frame failed");
  }
  // The null frame ends the stream and gives the last frame its duration: with two later frames,
  // they start at 0, 100 and 200 ms and this passes 300.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  const bool ok = WebPAnimEncoderAssemble(encoder, &data) != 0;
  WebPAnimEncoderDelete(encoder);
  Bytes bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  if (!ok) throw std::runtime_error("assembling a test animation failed");
  return bytes;
}

Bytes with_chunks(Bytes file, const WebpSpec& spec) {
  if (spec.icc_profile.empty() && spec.exif.empty()) return file;
  const WebPData image = {file.data(), file.size()};
  // The 1 makes the mux copy the data.
  WebPMux* mux = WebPMuxCreate(&image, 1);
  if (mux == nullptr) throw std::runtime_error("WebPMuxCreate failed");
  const WebPData icc = {spec.icc_profile.data(), spec.icc_profile.size()};
  const WebPData exif = {spec.exif.data(), spec.exif.size()};
  if (!spec.icc_profile.empty()) WebPMuxSetChunk(mux, "ICCP", &icc, 1);
  if (!spec.exif.empty()) WebPMuxSetChunk(mux, "EXIF", &exif, 1);
  WebPData out;
  WebPDataInit(&out);
  const bool ok = WebPMuxAssemble(mux, &out) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  Bytes bytes(out.bytes, out.bytes + out.size);
  WebPDataClear(&out);
  if (!ok) throw std::runtime_error("adding chunks to a test WebP failed");
  return bytes;
}

}  // namespace

Bytes webp_file(const Picture& picture, const WebpSpec& spec) {
  return with_chunks(spec.later_frames > 0 ? animation(picture, spec) : still(picture, spec), spec);
}

}  // namespace hosttest
