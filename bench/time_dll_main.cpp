// kvjf_time_dll.exe PLUGIN.KXF [timing arguments]: the plug-in DLL loaded
// as a Windows host loads it, its procedures by ordinal, timed on BMP files
// (see timing_loop.h). KVJF_SIMD=sse2 holds its fast stages to SSE2 (the
// DLL reads it when it loads).
#include <cstdio>

#include "bench/timing_loop.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kvjf_time_dll PLUGIN.KXF [--qualities=..] FILE.bmp...\n");
    return 2;
  }
  bench::load_plugin(argv[1]);
  argv[1] = argv[0];
  return bench::run_timing(argc - 1, argv + 1,
                           {[](const bench::BenchImage& image, const bench::Quality& q, bench::Sink& sink) {
                             return bench::encode_ours(image, q.value, false, sink, q.precise);
                           }});
}
