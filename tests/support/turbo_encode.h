// libjpeg-turbo as the oracle of the precise arithmetic: the same pixels
// encoded with its accurate integer path (islow DCT, 4:2:0 for colour, the
// standard tables scaled by the quality, no optimised Huffman codes).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/bitmap.h"

namespace testhost {

// grey: the bitmap's palette is all grey and it goes in as one component,
// as the plug-in codes such a bitmap; otherwise as RGB.
std::vector<uint8_t> turbo_encode(const TestBitmap& bitmap, int quality, bool grey);

}  // namespace testhost
