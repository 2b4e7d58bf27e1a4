/*
 * Encodes a palette picture as a GIF in memory through giflib, which hands its output to a
 * callback that appends it to the result. The calls must keep the order of the format: screen,
 * then for each frame an optional control block, the descriptor and the lines, then the close. A
 * failed step that is checked becomes an exception.
 */
#include <gif_lib.h>

#include <stdexcept>

#include "tests/host/support/library_files.h"

namespace hosttest {
namespace {

// giflib takes a count smaller than the one it asked for as a write error.
int on_write(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

void check(int result, const char* what) {
  if (result != GIF_OK) throw std::runtime_error(std::string("writing a test GIF failed: ") + what);
}

}  // namespace

Bytes gif_file(const Picture& p, const GifSpec& spec) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, on_write, &error);
  if (gif == nullptr) throw std::runtime_error("cannot make a test GIF");
  // A colour table's size is a power of two, at least 2: five colours give 3 bits and 8 entries,
  // the last three black.
  int bits = 1;
  while ((1u << bits) < p.palette.size()) ++bits;
  std::vector<GifColorType> colours(size_t{1} << bits);
  for (size_t i = 0; i < p.palette.size(); ++i) colours[i] = {p.palette[i].r, p.palette[i].g, p.palette[i].b};
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  EGifSetGifVersion(gif, true);
  check(EGifPutScreenDesc(gif, p.width, p.height, bits, 0, map), "screen");
  for (int frame = 0; frame <= spec.later_frames; ++frame) {
    if (spec.transparent) {
      GraphicsControlBlock control{};
      control.TransparentColor = 0;
      control.DisposalMode = DISPOSAL_UNSPECIFIED;
      GifByteType block[4];
      EGifGCBToExtension(&control, block);
      check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block), "control block");
    }
    check(EGifPutImageDesc(gif, 0, 0, p.width, p.height, spec.interlaced, nullptr), "frame");
    // giflib takes an interlaced frame's lines in the order they are stored.
    std::vector<int> order;
    if (spec.interlaced) {
      // The four passes over 10 lines give 0 8, 4, 2 6, 1 3 5 7 9.
      const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < p.height; y += steps[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < p.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line(p.indices.begin() + static_cast<std::ptrdiff_t>(y) * p.width,
                                     p.indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * p.width);
      check(EGifPutLine(gif, line.data(), p.width), "line");
    }
  }
  // giflib made its own copy for the screen, so this one can go before the close.
  GifFreeMapObject(map);
  check(EGifCloseFile(gif, &error), "close");
  return out;
}

}  // namespace hosttest
