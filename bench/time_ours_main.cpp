// kvjf_time_ours: our plug-in linked in, timed on BMP files (see timing_loop.h).
// KVJF_SIMD=sse2 holds the fast stages to their SSE2 forms.
#include <cstdlib>
#include <cstring>

#include "bench/timing_loop.h"

int main(int argc, char** argv) {
  bench::attach_plugin();
  const char* simd = std::getenv("KVJF_SIMD");
  if (simd != nullptr && std::strcmp(simd, "sse2") == 0) bench::force_sse2_forms();
  return bench::run_timing(argc, argv, [](const bench::BenchImage& image, int quality, bench::Sink& sink) {
    return bench::encode_ours(image, quality, false, sink);
  });
}
