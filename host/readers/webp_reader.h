// WebP through libwebp: a still image, lossy or lossless, decoded whole to
// 24-bit BGR, alpha flattened onto the background; of an animation the
// first frame on its canvas (libwebpdemux's animation decoder). The ICC
// profile, EXIF and XMP chunks are kept for the output.
#pragma once

#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"
#include "host/readers/transparency.h"

namespace kvhost {

// Throws InputError.
std::unique_ptr<ImageReader> open_webp(ByteSource& source, const Background& background = {});

}  // namespace kvhost
