// Reads an input the way xdlhost does, every block of it, and throws away
// the result: what the reader fuzzer and its seed regression test run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvfuzz {

// True when the input was read to its last block; false when the readers
// refused it (or it is too large to be worth fuzzing). Never throws.
bool read_whole_image(const uint8_t* data, size_t size);

}  // namespace kvfuzz
