// kvjf_time_pair [PLUGIN.KXF] [timing arguments]: our plug-in and
// libjpeg-turbo in this one process, taking turns encode by encode on the
// same BMP files (see timing_loop.h); ours is the first encoder. In the
// Win32 build the plug-in is the DLL loaded by ordinal from PLUGIN.KXF and
// libjpeg-turbo the 32-bit Windows build with its SIMD linked in; natively
// both are linked in. KVJF_SIMD=sse2 and JSIMD_FORCESSE2=1 hold them to SSE2.
#include <cstdio>

#include "bench/timing_loop.h"

int main(int argc, char** argv) {
#if defined(_WIN32)
  if (argc < 2) {
    std::fprintf(stderr, "usage: kvjf_time_pair PLUGIN.KXF [--qualities=..] INPUT...\n");
    return 2;
  }
  bench::load_plugin(argv[1]);
  argv[1] = argv[0];
  --argc;
  ++argv;
#else
  bench::attach_plugin();
#endif
  return bench::run_timing(
      argc, argv,
      {[](const bench::BenchImage& image, const bench::Quality& q, bench::Sink& sink) {
         return bench::encode_ours(image, q.value, false, sink, q.precise);
       },
       [](const bench::BenchImage& image, const bench::Quality& q, bench::Sink& sink) {
         return bench::encode_turbo(image, q.value, sink, false);
       }});
}
