// Picks the reader for an input by its first bytes.
#pragma once

#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"

namespace kvhost {

// BMP ("BM"), PNM ("P1".."P7") or PNG (its 8-byte signature). The source
// must outlive the reader. Throws InputError.
std::unique_ptr<ImageReader> open_image(ByteSource& source);

}  // namespace kvhost
