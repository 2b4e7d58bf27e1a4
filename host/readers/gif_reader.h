// GIF through giflib: the first frame on its logical screen, handed over as
// an 8-bit image with the frame's colour table (the screen's background
// colour around a smaller frame). Rows are decoded as they are asked for;
// an interlaced frame is decoded whole first.
#pragma once

#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"
#include "host/readers/transparency.h"

namespace kvhost {

// Throws InputError.
std::unique_ptr<ImageReader> open_gif(ByteSource& source, const Background& flatten_onto = {});

}  // namespace kvhost
