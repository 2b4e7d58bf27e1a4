// The source of an input path: a regular file is read in place with seeks;
// standard input, pipes and devices are copied once to a temporary file
// (row_spool.h, at most max_spool_bytes), since the readers need to seek.
#pragma once

#include <memory>
#include <string>

#include "host/readers/byte_source.h"

namespace kvhost {

// A path, or "-" for standard input. Throws InputError.
std::unique_ptr<ByteSource> open_input(const std::string& path);

}  // namespace kvhost
