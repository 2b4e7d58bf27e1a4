// WebP through libwebp: a still image, lossy or lossless, decoded whole to
// 24-bit BGR (its alpha dropped, the colour under it kept); of an animation
// the first frame on its canvas (libwebpdemux's animation decoder). The ICC
// profile and EXIF chunks are kept for the output.
#pragma once

#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"

namespace kvhost {

// Throws InputError.
std::unique_ptr<ImageReader> open_webp(ByteSource& source);

}  // namespace kvhost
