// Our plug-in, driven through its exported procedures as a host drives it:
// file procedures appending to a memory sink, quality through TavXOptBlkGet.
#include <cstdio>
#include <cstring>

#include "bench/encoders.h"

namespace bench {

// The option block this program hands the plug-in: the quality's text.
struct OptionText {
  char text[32];
};

namespace {

PluginProcs plugin;
Sink* current_sink = nullptr;  // one job at a time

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

void register_host(const PluginProcs& procs) {
  plugin = procs;
  XDLINFO info{};
  info.host_module = GetModuleHandleA(nullptr);
  plugin.get_ext(&info);
}

EncodeResult encode_ours(const BenchImage& image, int quality, bool reference_path, Sink& sink, bool precise) {
  sink.reset();
  const std::vector<uint8_t> info = image.info();
  reset_job_memory_peak();
  choose_job_forms(reference_path);
  int32_t out_word = 0;
  OptionText option{};
  std::snprintf(option.text, sizeof option.text, precise ? "%d precise" : "%d", quality);
  XDLJOB job = plugin.begin_write(&sink, &sink_procs, "bench.jpg",
                                  reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &option, &out_word);
  if (job == nullptr) {
    std::fprintf(stderr, "KVXDLbegin_write failed for %s\n", image.name.c_str());
    return {};
  }
  XDLPROGRESS progress{};
  plugin.write_block(job, static_cast<uint32_t>(image.height), image.stride(), image.pixels.data(), &progress);
  XDLENDINFO end{};
  plugin.end_write(job, &end);
  return {sink.length, job_memory_peak()};
}

}  // namespace bench

// The host's option getter, found by its plain name in this program's
// module: the option block is the quality's text (bench::OptionText).
#if defined(_WIN32)
#define BENCH_HOST_EXPORT __declspec(dllexport)
#else
#define BENCH_HOST_EXPORT __attribute__((visibility("default")))
#endif
extern "C" BENCH_HOST_EXPORT int32_t XDL_CALL TavXOptBlkGet(void* option_block, const char* key, char* text) {
  if (option_block == nullptr || std::strcmp(key, "LOSSY_QUALITY") != 0) return 1;
  std::snprintf(text, 128, "%s", static_cast<const bench::OptionText*>(option_block)->text);
  return 0;
}
