// Netpbm images. Binary P4 (1-bit, handed over as it is with a white/black
// palette), P5 and P6 are read in place, a block at a time; ASCII P1-P3 are
// parsed front to back. Samples are scaled to 0..255: PGM becomes an 8-bit
// image with a grey palette, PPM 24-bit BGR.
#pragma once

#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"

namespace kvhost {

// Throws InputError.
std::unique_ptr<ImageReader> open_pnm(ByteSource& source);

}  // namespace kvhost
