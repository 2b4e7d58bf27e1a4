// kvjf_write_bench_images DIR WxH [NAME...]: writes the benchmark's synthetic
// images of that size as BMP files DIR/NAME-WxH.bmp (default photo24 grey8),
// for the timing programs of every target to read. flat24 and flat8 are
// photo24 and grey8 with every sample 128: nearly no coded bits, so that the
// instruction counts of the pixel stages can be told from the entropy coding.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bmp_file.h"

int main(int argc, char** argv) {
  int width = 0, height = 0;
  if (argc < 3 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: kvjf_write_bench_images DIR WxH [NAME...]\n");
    return 2;
  }
  std::vector<std::string> wanted(argv + 3, argv + argc);
  if (wanted.empty()) wanted = {"photo24", "grey8"};
  std::vector<bench::BenchImage> images = bench::make_images(width, height);
  for (size_t i = 0, n = images.size(); i < n; ++i) {
    if (images[i].name != "photo24" && images[i].name != "grey8") continue;
    bench::BenchImage flat = images[i];
    flat.name = flat.bits == 24 ? "flat24" : "flat8";
    std::fill(flat.pixels.begin(), flat.pixels.end(), uint8_t{128});
    images.push_back(std::move(flat));
  }
  for (const bench::BenchImage& image : images) {
    bool keep = false;
    for (const std::string& name : wanted) keep = keep || name == image.name;
    if (!keep) continue;
    const std::string path = std::string(argv[1]) + "/" + image.name + "-" + argv[2] + ".bmp";
    if (!bench::write_bmp(path, image)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
