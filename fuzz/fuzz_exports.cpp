// libFuzzer entry of the exports fuzzer (export_harness.cpp).
#include "fuzz/harnesses.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::attach_plugin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::run_export_input(data, size);
  return 0;
}
