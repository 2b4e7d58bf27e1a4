// The most the host holds or spools of one input at once: standard input and
// pipes copied to a spool, an RLE bitmap's decoded rows, an interlaced PNG or
// GIF decoded whole. Beyond it the input is refused (host/README.md), so that
// a few bytes of file, or an input that never ends, cannot fill memory or disk.
#pragma once

#include <cstdint>

namespace kvhost {

inline constexpr uint64_t max_whole_image_bytes = uint64_t{1} << 30;

}  // namespace kvhost
