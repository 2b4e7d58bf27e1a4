// The two encoders the benchmark compares, each writing into a memory sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/images.h"

namespace bench {

// Where the coded bytes go: a buffer reserved up front, grown only if needed.
struct Sink {
  std::vector<uint8_t> bytes;
  size_t length = 0;
  uint32_t writes = 0;
  void reset() {
    length = 0;
    writes = 0;
  }
  void append(const void* data, size_t count);
};

struct EncodeResult {
  size_t bytes = 0;        // length of the JPEG stream
  uint64_t peak_bytes = 0; // memory the job held at its peak
};

// Attaches our plug-in (DllMain) and registers this program as its host.
void attach_plugin();

// Our plug-in through its exported procedures, the whole bitmap in one
// KVXDLwrite_block call. reference_path forces the plain reference stages.
EncodeResult encode_ours(const BenchImage& image, int quality, bool reference_path, Sink& sink);

// Holds our fast stages to their SSE2 forms (no AVX2) from now on.
void force_sse2_forms();

// libjpeg-turbo at the same settings: baseline, Annex K tables scaled by the
// quality, 4:2:0 (or one grey component), JDCT_ISLOW, no optimised tables, no
// restart markers. count_memory measures its heap use (slightly slower).
EncodeResult encode_turbo(const BenchImage& image, int quality, Sink& sink, bool count_memory);

// Heap accounting of this program (libjpeg-turbo's allocations).
bool heap_counter_available();
void heap_counter_start();
uint64_t heap_counter_stop();  // peak bytes since start

}  // namespace bench
