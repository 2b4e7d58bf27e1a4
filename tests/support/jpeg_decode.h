// Decoding with libjpeg-turbo, the reference decoder of the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bitmap.h"

namespace testhost {

struct Decoded {
  bool ok = false;
  std::string error;            // the decoder's message when not ok
  int warnings = 0;             // corrupt-data warnings the decoder raised
  int width = 0;
  int height = 0;
  int components = 0;           // as in the file
  std::vector<uint8_t> samples; // decoded rows top first, `components` bytes a pixel
};

Decoded decode_jpeg(const std::vector<uint8_t>& bytes);

// PSNR in dB of the decoded picture against the source bitmap (luma of both
// for a one-component file, RGB otherwise).
double psnr(const TestBitmap& source, const Decoded& decoded);

}  // namespace testhost
