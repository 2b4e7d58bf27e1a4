// One job through the exported procedures, for tests that look at the bytes
// and the host calls of the whole stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bitmap.h"
#include "tests/support/test_host.h"

namespace stream_test {

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> write_sizes;
  uint32_t file_size = 0;
};

// Begins a job on the bitmap and ends it without a single scan line.
Stream header_and_trailer(const testhost::TestBitmap& bitmap,
                          const std::optional<std::string>& quality = std::nullopt);

// Every row of the bitmap in one block; quality as option text.
Stream whole_job(const testhost::TestBitmap& bitmap, const std::string& quality);

}  // namespace stream_test
