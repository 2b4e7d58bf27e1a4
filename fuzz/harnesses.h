// The bodies of the fuzzers, apart from their libFuzzer entry points so that
// the test suite can run the seeds and regression inputs through all of them
// in one program. Each aborts with a message on a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvfuzz {

// Bytes as an input file of xdlhost: see read_image.h.

// Bytes as a bitmap through the plug-in's exports; attach_plugin first, once.
void attach_plugin();
void run_export_input(const uint8_t* data, size_t size);

// Bytes as xdlhost's command line, split at zero bytes.
void run_cli_input(const uint8_t* data, size_t size);

}  // namespace kvfuzz
