// JPEG through libjpeg-turbo, one scan line at a time: grey becomes an 8-bit
// image with a grey palette, everything else 24-bit BGR (CMYK converted by
// hand). The ICC profile (APP2) and EXIF (APP1) are kept for the output.
#pragma once

#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"

namespace kvhost {

// Throws InputError.
std::unique_ptr<ImageReader> open_jpeg(ByteSource& source);

}  // namespace kvhost
