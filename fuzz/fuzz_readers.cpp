// libFuzzer: arbitrary bytes as an input file of xdlhost (BMP, PNM, PNG),
// read through to the last block.
#include <cstddef>
#include <cstdint>

#include "fuzz/read_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::read_whole_image(data, size);
  return 0;
}
