// libFuzzer entry of the command-line fuzzer (cli_harness.cpp).
#include "fuzz/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::run_cli_input(data, size);
  return 0;
}
