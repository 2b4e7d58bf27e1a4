// kvjf_time_turbo: libjpeg-turbo at our plug-in's settings, timed on BMP
// files (see timing_loop.h). Its own JSIMD_FORCESSE2=1 holds it to SSE2.
#include "bench/timing_loop.h"

int main(int argc, char** argv) {
  return bench::run_timing(argc, argv, {[](const bench::BenchImage& image, const bench::Quality& q, bench::Sink& sink) {
    return bench::encode_turbo(image, q.value, sink, false);
  }});
}
