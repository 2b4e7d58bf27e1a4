// Picks the reader for an input by its first bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"
#include "host/readers/transparency.h"

namespace kvhost {

struct ReadOptions {
  uint32_t page = 1;  // of a multi-page TIFF, from 1
  Background background;  // what transparent pixels are flattened onto
};

// BMP, PNM, PNG, TIFF, GIF or JPEG. The source must outlive the reader.
// Throws InputError.
std::unique_ptr<ImageReader> open_image(ByteSource& source, const ReadOptions& options = {});

}  // namespace kvhost
