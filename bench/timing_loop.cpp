/*
 * Times one or more encoders on bitmaps from disk and prints a tab-separated line for each input
 * and quality. The arguments are parsed first; each input is then loaded whole before its encodes
 * start, so disk reading stays out of the measured time. For each quality come the optional saved
 * streams, the warm-up and the timed rounds, whose samples are reduced to a median and a minimum.
 * The encoders share one sink, so a stream has to be saved before the next encode runs.
 */
#include "bench/timing_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bmp_file.h"

namespace bench {
namespace {

struct Arguments {
  std::vector<Quality> qualities{{75, false}, {95, false}, {100, false}};
  int warmup = 1;
  int rounds = 1;
  std::string write_dir;
  std::vector<std::string> inputs;
};

// What is timed as one sample: one image, or a batch of them.
struct Input {
  std::string name;
  // Holds at least one image once read_input returns: an empty list ends the program there.
  std::vector<BenchImage> images;
};

// Gives the text after "name=", or null when the name differs or no '=' follows, so a bare
// "--rounds" ends up as an unknown argument.
const char* value_of(const char* arg, const char* name) {
  const size_t n = std::strlen(name);
  return std::strncmp(arg, name, n) == 0 && arg[n] == '=' ? arg + n + 1 : nullptr;
}

[[noreturn]] void usage_error(const char* what, const char* arg) {
  std::fprintf(stderr, "%s: %s\n", what, arg);
  std::exit(2);
}

std::vector<Quality> parse_qualities(const char* text) {
  std::vector<Quality> qualities;
  for (const char* at = text;;) {
    char* end = nullptr;
    const long value = std::strtol(at, &end, 10);
    // strtol consumes nothing on an empty item, so "75,,95" and a trailing comma are refused here.
    // In "75p,95" it stops at the p, which is then skipped to reach the comma.
    if (end == at || value < 1 || value > 100) usage_error("bad quality list", text);
    Quality q{static_cast<int>(value), *end == 'p'};
    if (q.precise) ++end;
    qualities.push_back(q);
    if (*end == '\0') break;
    if (*end != ',') usage_error("bad quality list", text);
    at = end + 1;
  }
  return qualities;
}

Arguments parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    if (const char* v = value_of(argv[i], "--qualities")) {
      a.qualities = parse_qualities(v);
    } else if (const char* w = value_of(argv[i], "--warmup")) {
      a.warmup = std::max(0, std::atoi(w));
    } else if (const char* r = value_of(argv[i], "--rounds")) {
      // atoi gives 0 for text that is no number. At least one round is needed, since the median
      // and the minimum both read a sample; the warm-up may be 0.
      a.rounds = std::max(1, std::atoi(r));
    } else if (const char* d = value_of(argv[i], "--write")) {
      a.write_dir = d;
    } else if (argv[i][0] == '-') {
      usage_error("unknown argument", argv[i]);
    } else {
      a.inputs.emplace_back(argv[i]);
    }
  }
  return a;
}

Input read_input(const std::string& argument) {
  Input input;
  if (argument[0] != '@') {
    input.images.push_back(read_bmp(argument));
    input.name = input.images.back().name;
    return input;
  }
  const std::string list = argument.substr(1);
  std::ifstream in(list);
  if (!in) usage_error("cannot read the list", list.c_str());
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) input.images.push_back(read_bmp(line));
  }
  if (input.images.empty()) usage_error("empty list", list.c_str());
  const size_t slash = list.find_last_of("/\\");
  // The directory goes first, so that a dot in it cannot cut the name: "a.b/photos.txt" gives
  // "photos". Without a dot the name stays whole.
  input.name = list.substr(slash == std::string::npos ? 0 : slash + 1);
  input.name = input.name.substr(0, input.name.find_last_of('.'));
  return input;
}

bool save(const std::string& path, const Sink& sink) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(sink.bytes.data(), 1, sink.length, file) == sink.length;
  // The file is closed even after a short write, and a failed close counts too, as buffered bytes
  // may only reach the disk then.
  return std::fclose(file) == 0 && ok;
}

// One sample: every image of the input once; the bytes and the largest peak
// of its jobs.
struct Sample {
  double seconds = 0;
  EncodeResult result;
};
Sample encode_input(const Encoder& encode, const Input& input, const Quality& q, Sink& sink) {
  Sample s;
  const auto start = std::chrono::steady_clock::now();
  for (const BenchImage& image : input.images) {
    const EncodeResult r = encode(image, q, sink);
    s.result.bytes += r.bytes;
    // The jobs run one after another, so their peaks are not added up.
    s.result.peak_bytes = std::max(s.result.peak_bytes, r.peak_bytes);
  }
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return s;
}

// Takes a copy, so sorting leaves the caller's samples in round order. An even count averages the
// middle two: 1, 2, 4, 8 gives 3. The samples must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int run_timing(int argc, char** argv, const std::vector<Encoder>& encoders) {
  const Arguments args = parse(argc, argv);
  const size_t count = encoders.size();
  Sink sink;
  // 64 MiB up front, so that append reallocates within a timed encode only for a longer stream.
  sink.bytes.resize(size_t{64} << 20);
  for (const std::string& argument : args.inputs) {
    const Input input = read_input(argument);
    for (const Quality& q : args.qualities) {
      if (!args.write_dir.empty()) {
        for (const BenchImage& image : input.images) {
          encoders[0](image, q, sink);
          if (!save(args.write_dir + "/" + image.name + ".q" + q.label() + ".jpg", sink)) {
            std::fprintf(stderr, "cannot write into %s\n", args.write_dir.c_str());
            return 2;
          }
        }
      }
      std::vector<EncodeResult> results(count);
      std::vector<std::vector<double>> seconds(count);
      for (int i = 0; i < args.warmup; ++i) {
        for (size_t e = 0; e < count; ++e) encode_input(encoders[e], input, q, sink);
      }
      for (int round = 0; round < args.rounds; ++round) {
        for (size_t k = 0; k < count; ++k) {
          // With two encoders, round 0 runs 0, 1 and round 1 runs 1, 0, so neither has the same
          // place every time.
          const size_t e = round % 2 == 0 ? k : count - 1 - k;
          const Sample s = encode_input(encoders[e], input, q, sink);
          seconds[e].push_back(s.seconds);
          // Bytes and peak are those of the last round; only the seconds are kept for each round.
          results[e] = s.result;
        }
      }
      std::printf("%s\t%s", input.name.c_str(), q.label().c_str());
      for (size_t e = 0; e < count; ++e) {
        std::printf("\t%.6f\t%.6f\t%zu\t%llu", median(seconds[e]), *std::min_element(seconds[e].begin(), seconds[e].end()),
                    results[e].bytes, static_cast<unsigned long long>(results[e].peak_bytes));
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace bench
