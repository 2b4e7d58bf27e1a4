// kvjf_bench: encodes the same in-memory bitmaps with our plug-in (through its
// exported procedures, fast path and forced reference path) and with
// libjpeg-turbo at the same settings, then prints a comparison table.
//
// Own flags (besides Google Benchmark's):
//   --size=WxH            image size (default 2304x1728, about 4 MP)
//   --qualities=75,95,100 qualities to run
//   --images=photo24,...  image kinds to run (default all)
//   --no_ref              skip the reference-path runs
//   --sse2                hold our fast stages to their SSE2 forms (no AVX2)
//   --paired=N            instead of Google Benchmark's runs, N rounds per image
//                         and quality, each timing one encode of every encoder in
//                         turn; the table takes each encoder's fastest round. On
//                         a shared machine this keeps the encoders under the same
//                         load, so their ratio holds up better.
// The table takes the fastest of --benchmark_repetitions=N repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/encoders.h"
#include "bench/images.h"

namespace {

using bench::BenchImage;

// Defaults hold for flags that are not given. An empty images list means every kind, and paired at
// 0 means Google Benchmark does the timing.
struct Settings {
  int32_t width = 2304;
  int32_t height = 1728;
  std::vector<int> qualities{75, 95, 100};
  std::vector<std::string> images;
  bool reference = true;
  bool sse2 = false;
  int paired = 0;
};

struct Facts {
  size_t ours_bytes = 0, turbo_bytes = 0;
  uint64_t ours_peak = 0, turbo_peak = 0;
  bool same_as_reference = false;
};

// Filled by CapturingReporter or by the paired rounds. The table looks the entries up again by
// name, so writers and readers both have to use the form that key builds.
std::map<std::string, double> seconds_per_image;  // benchmark name -> s per encode

// Empty pieces are dropped, so "75,,95," gives 75 and 95.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Matches only name=value in one argument. After an equal prefix of n characters arg[n] is at
// worst the terminator, so reading it stays in bounds. value is untouched when the result is
// false.
bool parse_flag(const char* arg, const char* name, std::string& value) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

// An argument it does not know ends the program with status 2, so Google Benchmark's flags have to
// be gone from argv by now.
Settings parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string v;
    if (parse_flag(argv[i], "--size", v)) {
      if (std::sscanf(v.c_str(), "%dx%d", &s.width, &s.height) != 2) std::fprintf(stderr, "bad --size\n");
    } else if (parse_flag(argv[i], "--qualities", v)) {
      s.qualities.clear();
      for (const std::string& q : split(v)) s.qualities.push_back(std::atoi(q.c_str()));
    } else if (parse_flag(argv[i], "--images", v)) {
      s.images = split(v);
    } else if (std::strcmp(argv[i], "--no_ref") == 0) {
      s.reference = false;
    } else if (std::strcmp(argv[i], "--sse2") == 0) {
      s.sse2 = true;
    } else if (parse_flag(argv[i], "--paired", v)) {
      s.paired = std::atoi(v.c_str());
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      std::exit(2);
    }
  }
  return s;
}

// Prints the usual console output and also keeps each benchmark's fastest time in seconds. The
// adjusted real time is per iteration in the benchmark's unit, set to milliseconds at
// registration, so 12.5 becomes 0.0125.
class CapturingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregate rows such as mean and median are left out: only measured runs may compete for
      // the fastest time.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // With --benchmark_repetitions the fastest repetition counts: the
      // others lost time to whatever else the machine was doing.
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // ms unit
      auto found = seconds_per_image.find(run.benchmark_name());
      if (found == seconds_per_image.end() || seconds < found->second) seconds_per_image[run.benchmark_name()] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// An iteration-invariant rate multiplies its value by the iteration count and divides by the
// elapsed time, so the counter gets one image's megapixels: 2304x1728 gives 3.98.
// SetBytesProcessed expects the total, hence the multiplication by iterations here.
void add_rates(benchmark::State& state, const BenchImage& image, size_t input_bytes) {
  const double pixels = static_cast<double>(image.width) * static_cast<double>(image.height);
  state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input_bytes));
}

// Gives names such as ours/photo24/q75; facts uses the same form without the encoder.
std::string key(const char* encoder, const BenchImage& image, int quality) {
  return std::string(encoder) + "/" + image.name + "/q" + std::to_string(quality);
}

}  // namespace

int main(int argc, char** argv) {
  // Removes the flags Google Benchmark knows from argv before parse sees them.
  benchmark::Initialize(&argc, argv);
  const Settings settings = parse(argc, argv);
  bench::attach_plugin();
  // Comes after attach_plugin, which by its header takes the forms from KVJF_SIMD, so that --sse2
  // has the last word.
  if (settings.sse2) bench::force_sse2_forms();

  std::printf("Making %dx%d images...\n", settings.width, settings.height);
  std::vector<BenchImage> images;
  for (BenchImage& image : bench::make_images(settings.width, settings.height)) {
    bool wanted = settings.images.empty();
    for (const std::string& name : settings.images) wanted = wanted || name == image.name;
    if (wanted) images.push_back(std::move(image));
  }

  // Untimed: output sizes, peak memory, and the fast path against the reference.
  std::map<std::string, Facts> facts;
  // Two sinks, because both of our streams have to exist at once for the comparison. Each starts
  // at 64 MiB, which spares the timed encodes a growing buffer while the stream fits.
  bench::Sink sink, reference;
  sink.bytes.resize(size_t{64} << 20);
  reference.bytes.resize(size_t{64} << 20);
  bool all_same = true;
  for (const BenchImage& image : images) {
    for (int q : settings.qualities) {
      Facts f;
      const bench::EncodeResult ours = bench::encode_ours(image, q, false, sink);
      const bench::EncodeResult ref = bench::encode_ours(image, q, true, reference);
      f.ours_bytes = ours.bytes;
      f.ours_peak = ours.peak_bytes;
      // Lengths are compared first, so memcmp runs only over equally long streams. This has to
      // happen before encode_turbo writes into the same sink.
      f.same_as_reference = ours.bytes == ref.bytes && std::memcmp(sink.bytes.data(), reference.bytes.data(), ours.bytes) == 0;
      all_same = all_same && f.same_as_reference;
      const bench::EncodeResult turbo = bench::encode_turbo(image, q, sink, bench::heap_counter_available());
      f.turbo_bytes = turbo.bytes;
      f.turbo_peak = turbo.peak_bytes;
      facts[image.name + "/q" + std::to_string(q)] = f;
    }
  }

  // Paired rounds: every encoder once per round, the fastest round counts.
  const auto timed = [](const auto& encode) {
    const auto start = std::chrono::steady_clock::now();
    encode();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Without --paired the loop runs over an empty vector and does nothing.
  for (const BenchImage& image : settings.paired > 0 ? images : std::vector<BenchImage>{}) {
    for (int q : settings.qualities) {
      // A start value above any plausible time, so the first round replaces it. With --no_ref the
      // third entry stays at 1e9, and the table leaves its columns out.
      double best[3] = {1e9, 1e9, 1e9};
      for (int round = 0; round < settings.paired; ++round) {
        best[0] = std::min(best[0], timed([&] { bench::encode_ours(image, q, false, sink); }));
        best[1] = std::min(best[1], timed([&] { bench::encode_turbo(image, q, sink, false); }));
        // The reference path runs in the first three rounds at most: --paired=10 times it three
        // times and the others ten times.
        if (settings.reference && round < 3) best[2] = std::min(best[2], timed([&] { bench::encode_ours(image, q, true, sink); }));
      }
      // Stored under the names the reporter would use, so the table code serves both modes.
      seconds_per_image[key("ours", image, q)] = best[0];
      seconds_per_image[key("turbo", image, q)] = best[1];
      seconds_per_image[key("ours_ref", image, q)] = best[2];
      std::printf("%s q%d: ours %.2f ms, libjpeg-turbo %.2f ms\n", image.name.c_str(), q, best[0] * 1e3, best[1] * 1e3);
    }
  }

  for (const BenchImage& image : settings.paired > 0 ? std::vector<BenchImage>{} : images) {
    for (int q : settings.qualities) {
      benchmark::RegisterBenchmark(key("ours", image, q).c_str(), [&image, q, &sink](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(bench::encode_ours(image, q, false, sink));
        add_rates(state, image, image.dib_bytes());
      })->Unit(benchmark::kMillisecond);
      if (settings.reference) {
        benchmark::RegisterBenchmark(key("ours_ref", image, q).c_str(), [&image, q, &sink](benchmark::State& state) {
          for (auto _ : state) benchmark::DoNotOptimize(bench::encode_ours(image, q, true, sink));
          add_rates(state, image, image.dib_bytes());
        })->Unit(benchmark::kMillisecond);
      }
      benchmark::RegisterBenchmark(key("turbo", image, q).c_str(), [&image, q, &sink](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(bench::encode_turbo(image, q, sink, false));
        add_rates(state, image, image.turbo_bytes());
      })->Unit(benchmark::kMillisecond);
    }
  }
  if (settings.paired == 0) {
    CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();

  // All images share one size, so one megapixel figure serves every row.
  const double mp = static_cast<double>(settings.width) * static_cast<double>(settings.height) / 1e6;
  std::printf("\nImages (%dx%d, %.2f MP):\n", settings.width, settings.height, mp);
  for (const BenchImage& image : images) {
    std::printf("  %-8s %s; libjpeg-turbo reads %s%s\n", image.name.c_str(), image.description.c_str(),
                image.turbo_grey ? "JCS_GRAYSCALE" : "JCS_EXT_BGR",
                image.turbo_expanded ? " rows pre-expanded through the palette (untimed)" : " rows straight from the DIB");
  }
  // The two reference columns sit between the eighth and ninth fixed columns. The separator and
  // the rows below test the same setting, and all three have to agree or the table shifts.
  std::printf("\n| image | q | ours ms | turbo ms | ours/turbo speed | ours MP/s | turbo MP/s | ours MB/s (DIB) | "
              "%sours bytes | turbo bytes | ours peak KiB | turbo peak KiB | same as ref |\n",
              settings.reference ? "ref ms | fast/ref speed | " : "");
  std::printf("|---|---|---|---|---|---|---|---|%s---|---|---|---|---|\n", settings.reference ? "---|---|" : "");
  for (const BenchImage& image : images) {
    for (int q : settings.qualities) {
      const Facts& f = facts[image.name + "/q" + std::to_string(q)];
      const double ours = seconds_per_image[key("ours", image, q)];
      const double turbo = seconds_per_image[key("turbo", image, q)];
      const double ref = seconds_per_image[key("ours_ref", image, q)];
      // The speed ratio is libjpeg-turbo's time over ours, so above 1 means ours is faster: 20 ms
      // against 10 ms gives 2.00x. Megapixels over seconds give the rate, 3.98 MP in 10 ms being
      // 398.1 MP/s.
      std::printf("| %s | %d | %.1f | %.1f | %.2fx | %.1f | %.1f | %.1f | ", image.name.c_str(), q, ours * 1e3,
                  turbo * 1e3, turbo / ours, mp / ours, mp / turbo,
                  static_cast<double>(image.dib_bytes()) / 1e6 / ours);
      if (settings.reference) std::printf("%.1f | %.2fx | ", ref * 1e3, ref / ours);
      // The string made by to_string lives until the whole printf call has ended, so its c_str is
      // still valid while printing.
      std::printf("%zu | %zu | %.0f | %s | %s |\n", f.ours_bytes, f.turbo_bytes,
                  static_cast<double>(f.ours_peak) / 1024.0,
                  bench::heap_counter_available() ? std::to_string(f.turbo_peak / 1024).c_str() : "n/a",
                  f.same_as_reference ? "yes" : "NO");
    }
  }
  if (!all_same) {
    std::printf("\nFAST PATH OUTPUT DIFFERS FROM THE REFERENCE\n");
    return 1;
  }
  return 0;
}
