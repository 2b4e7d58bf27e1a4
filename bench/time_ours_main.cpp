// kvjf_time_ours: our plug-in linked in, timed on BMP files (see timing_loop.h).
// KVJF_SIMD=sse2 holds the fast stages to their SSE2 forms (read at attach).
#include "bench/timing_loop.h"

int main(int argc, char** argv) {
  bench::attach_plugin();
  return bench::run_timing(argc, argv, {[](const bench::BenchImage& image, const bench::Quality& q, bench::Sink& sink) {
    return bench::encode_ours(image, q.value, false, sink, q.precise);
  }});
}
