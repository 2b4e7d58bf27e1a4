/*
 * Times an encoder passed in as a callback and prints a line per file and quality. The arguments
 * become settings and a file list; each file is read once, outside the timed span, then encoded at
 * each quality. The encodes share one sink, so a saved stream is that of the last encode, which
 * need not be the fastest.
 */
#include "bench/timing_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bmp_file.h"

namespace bench {
namespace {

struct Arguments {
  std::vector<int> qualities{75, 95, 100};
  int warmup = 1;
  int repeat = 1;
  std::string write_dir;
  std::vector<std::string> files;
};

// Gives the text after "name=", or null; a bare "--warmup" thus falls through to the
// unknown-argument exit.
const char* value_of(const char* arg, const char* name) {
  const size_t n = std::strlen(name);
  return std::strncmp(arg, name, n) == 0 && arg[n] == '=' ? arg + n + 1 : nullptr;
}

Arguments parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    if (const char* v = value_of(argv[i], "--qualities")) {
      a.qualities.clear();
      // strtol leaves end on the character that stopped it: in "75,95" the comma, so v moves to
      // "95"; anything else ends the list.
      for (char* end = nullptr;; v = end + 1) {
        a.qualities.push_back(static_cast<int>(std::strtol(v, &end, 10)));
        if (*end != ',') break;
      }
    } else if (const char* w = value_of(argv[i], "--warmup")) {
      a.warmup = std::atoi(w);
    } else if (const char* r = value_of(argv[i], "--repeat")) {
      // At least one timed encode, or best would keep its starting 1e9.
      a.repeat = std::max(1, std::atoi(r));
    } else if (const char* d = value_of(argv[i], "--write")) {
      a.write_dir = d;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      std::exit(2);
    } else {
      a.files.emplace_back(argv[i]);
    }
  }
  return a;
}

bool save(const std::string& path, const Sink& sink) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(sink.bytes.data(), 1, sink.length, file) == sink.length;
  // Closing comes first so that the file is closed even after a short write; buffered bytes may
  // fail only here.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int run_timing(int argc, char** argv, const Encoder& encode) {
  const Arguments args = parse(argc, argv);
  Sink sink;
  sink.bytes.resize(size_t{64} << 20);
  for (const std::string& path : args.files) {
    const BenchImage image = read_bmp(path);
    for (int q : args.qualities) {
      EncodeResult result{};
      for (int i = 0; i < args.warmup; ++i) result = encode(image, q, sink);
      double best = 1e9;
      for (int i = 0; i < args.repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        result = encode(image, q, sink);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      if (!args.write_dir.empty() && !save(args.write_dir + "/" + image.name + ".q" + std::to_string(q) + ".jpg", sink)) {
        std::fprintf(stderr, "cannot write into %s\n", args.write_dir.c_str());
        return 2;
      }
      std::printf("%s\t%d\t%.6f\t%zu\t%llu\n", image.name.c_str(), q, best, result.bytes,
                  static_cast<unsigned long long>(result.peak_bytes));
      // Flushed per line so that a driver reading a pipe gets each result at once.
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace bench
