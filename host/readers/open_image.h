// Picks the reader for an input by its first bytes, from the table of
// formats (image_formats.h).
#pragma once

#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_formats.h"
#include "host/readers/image_reader.h"

namespace kvhost {

// Any format this build reads. The source must outlive the reader. Throws
// InputError, naming the format of a file it recognises but does not read.
std::unique_ptr<ImageReader> open_image(ByteSource& source, const ReadOptions& options = {});

}  // namespace kvhost
