// Our plug-in, linked in, driven through its exports as a host would drive it.
#include <cstdio>
#include <cstring>

#include "bench/encoders.h"
#include "platform/fault_control.h"
#include "job/process_state.h"
#include "include/xdl_host.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace bench {
namespace {

Sink* current_sink = nullptr;  // one job at a time
bool sse2_only = false;

int32_t XDL_CDECL sink_open(void* target, uint32_t, uint32_t* handle) {
  current_sink = static_cast<Sink*>(target);
  *handle = 1;
  return 1;
}
int32_t XDL_CDECL sink_close(uint32_t) { return 0; }
int32_t XDL_CDECL sink_spare() { return 0; }
int32_t XDL_CDECL sink_write(uint32_t, const void* bytes, uint32_t count) {
  current_sink->append(bytes, count);
  return static_cast<int32_t>(count);
}
int32_t XDL_CDECL sink_seek(uint32_t, int32_t, int32_t) { return static_cast<int32_t>(current_sink->length); }

XDLFILEPROCS sink_procs = {sink_open, sink_close, sink_spare, sink_write, sink_seek};

}  // namespace

void Sink::append(const void* data, size_t count) {
  if (length + count > bytes.size()) bytes.resize((length + count) * 2);
  std::memcpy(bytes.data() + length, data, count);
  length += count;
  ++writes;
}

void force_sse2_forms() { sse2_only = true; }

void attach_plugin() {
  DllMain(reinterpret_cast<HINSTANCE>(0x4B560000), DLL_PROCESS_ATTACH, nullptr);
  XDLINFO info{};
  info.host_module = GetModuleHandleA(nullptr);
  KVXDLget_ext(&info);
}

EncodeResult encode_ours(const BenchImage& image, int quality, bool reference_path, Sink& sink) {
  sink.reset();
  const std::vector<uint8_t> info = image.info();
  const uint64_t live_before = kvp_memory().live_bytes;
  kvp_reset_memory_counters();
  // The forms this job's stages may take, as KVJF_SIMD would set them.
  limit_stage_forms(reference_path ? StageForm::reference : sse2_only ? StageForm::sse2 : StageForm::avx2);
  int32_t out_word = 0;
  int option = quality;
  XDLJOB job = KVXDLbegin_write(&sink, &sink_procs, "bench.jpg",
                                reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &option, &out_word);
  if (job == nullptr) {
    std::fprintf(stderr, "KVXDLbegin_write failed for %s\n", image.name.c_str());
    return {};
  }
  XDLPROGRESS progress{};
  KVXDLwrite_block(job, static_cast<uint32_t>(image.height), image.stride(), image.pixels.data(), &progress);
  XDLENDINFO end{};
  KVXDLend_write(job, &end);
  return {sink.length, kvp_memory().peak_bytes - live_before};
}

}  // namespace bench

// The host's option getter: the option block is a pointer to the quality.
extern "C" __attribute__((visibility("default"))) int32_t XDL_CALL TavXOptBlkGet(void* option_block,
                                                                                  const char* key, char* text) {
  if (option_block == nullptr || std::strcmp(key, "LOSSY_QUALITY") != 0) return 1;
  std::snprintf(text, 128, "%d", *static_cast<const int*>(option_block));
  return 0;
}
