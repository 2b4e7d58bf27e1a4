// PNG through libpng. Palette images keep their palette (indices widened to
// a byte), grey images become 8-bit with a grey palette, colour images 24-bit
// BGR (grey with alpha over a coloured background too). 16-bit samples are
// rounded to 8 bits; alpha and tRNS are flattened onto the background, in
// the palette's entries for a palette image.
// Non-interlaced images are read row by row as blocks are asked for;
// interlaced ones have to be decoded whole first.
#pragma once

#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"
#include "host/readers/transparency.h"

namespace kvhost {

// Throws InputError for a damaged or unsupported PNG, or when this build
// has no PNG support.
std::unique_ptr<ImageReader> open_png(ByteSource& source, const Background& background = {});

}  // namespace kvhost
