// The two encoders the benchmark compares, each writing into a memory sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/images.h"
#include "include/xdl_host.h"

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

// A quality as a host sends it: the number, and whether the word "precise"
// follows it (the plug-in's second arithmetic; libjpeg-turbo has one only).
struct Quality {
  int value = 75;
  bool precise = false;
  std::string label() const { return std::to_string(value) + (precise ? "p" : ""); }
};

struct EncodeResult {
  size_t bytes = 0;        // length of the JPEG stream
  uint64_t peak_bytes = 0; // memory the job held at its peak
};

// The plug-in's exported procedures, linked in or found in a loaded DLL.
struct PluginProcs {
  KVXDLGETEXTPROC get_ext = nullptr;
  KVXDLBEGINWRITEPROC begin_write = nullptr;
  KVXDLWRITEBLOCKPROC write_block = nullptr;
  KVXDLENDWRITEPROC end_write = nullptr;
};

// Our plug-in linked into this program: attaches it (DllMain) and registers
// this program as its host.
void attach_plugin();

// Our plug-in as a DLL loaded from path, its procedures found by ordinal;
// registers this program as its host. Exits with a message when it fails.
void load_plugin(const char* path);

// Registers this program (its option getter) with the plug-in's procedures.
void register_host(const PluginProcs& procs);

// The job memory the plug-in has allocated since the last reset, at its
// peak: known only when the plug-in is linked in with our platform layer.
void reset_job_memory_peak();
uint64_t job_memory_peak();

// Our plug-in through its exported procedures, the whole bitmap in one
// KVXDLwrite_block call. reference_path forces the plain reference stages;
// precise sends "Q precise" as the quality text.
EncodeResult encode_ours(const BenchImage& image, int quality, bool reference_path, Sink& sink,
                         bool precise = false);

// Holds our fast stages to their SSE2 forms (no AVX2) from now on: the
// linked-in plug-in only. A DLL takes its forms from KVJF_SIMD when it loads,
// as the linked-in one does at attach.
void force_sse2_forms();

// The forms of the next job: the plain reference forms, or the process's own
// (KVJF_SIMD, force_sse2_forms). The DLL has only its own.
void choose_job_forms(bool reference_path);

// libjpeg-turbo at the same settings: baseline, Annex K tables scaled by the
// quality, 4:2:0 (or one grey component), JDCT_ISLOW, no optimised tables, no
// restart markers. count_memory measures its heap use (slightly slower).
EncodeResult encode_turbo(const BenchImage& image, int quality, Sink& sink, bool count_memory);

// Heap accounting of this program (libjpeg-turbo's allocations).
bool heap_counter_available();
void heap_counter_start();
uint64_t heap_counter_stop();  // peak bytes since start

}  // namespace bench
