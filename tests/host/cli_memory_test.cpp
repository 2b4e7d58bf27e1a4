// Memory stays bounded by a block of rows, however tall the image: the peak
// resident size of a conversion 16384 rows high stays within a few MiB of
// one 256 rows high and of the same width.
#include <iostream>

#include "tests/host/support/param_name.h"
#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/library_files.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

constexpr int width = 1024;
constexpr long margin_kib = 8 * 1024;

struct TallInput {
  const char* name;
  Bytes (*make)(const Picture&);
};

const TallInput tall_inputs[] = {
    {"bmp24_bottom_up", [](const Picture& p) { return bmp_file(p, {}); }},
    {"bmp24_top_down", [](const Picture& p) { return bmp_file(p, {.top_down = true}); }},
    {"ppm", [](const Picture& p) { return pnm_file(p, false); }},
    {"png", [](const Picture& p) { return png_file(p, {}); }},
    {"tiff_deflate_strips",
     [](const Picture& p) {
       TiffSpec spec;
       spec.compression = 8;  // COMPRESSION_ADOBE_DEFLATE
       return tiff_file(p, spec);
     }},
    {"tiff_tiles",
     [](const Picture& p) {
       TiffSpec spec;
       spec.tile_side = 256;
       return tiff_file(p, spec);
     }},
    {"tiff_g4", [](const Picture& p) {
       TiffSpec spec;
       spec.kind = TiffKind::white_zero;
       spec.bits = 1;
       spec.compression = 4;  // COMPRESSION_CCITTFAX4
       return tiff_file(bilevel(p.width, p.height), spec);
     }},
    {"jpeg", [](const Picture& p) { return jpeg_file(p, {}); }},
    {"gif", [](const Picture& p) { return gif_file(indexed(p.width, p.height, 8), {}); }},
    {"pbm", [](const Picture& p) { return pbm_file(bilevel(p.width, p.height), false); }},
    {"ppm_ascii", [](const Picture& p) { return pnm_ascii_file(p, false); }},
    // Decoded through a temporary file, not a whole-image buffer.
    {"bmp8_rle8",
     [](const Picture& p) {
       return bmp_file(indexed(p.width, p.height, 8), {.bits = 8, .compression = BmpCompression::rle8});
     }},
};

class Memory : public CliTest, public ::testing::WithParamInterface<TallInput> {
 protected:
  long peak_kib(int height) {
    const std::string input = put("in-" + std::to_string(height), GetParam().make(photo(width, height)));
    const RunResult run = xdlhost({"convert", input, file("out.jpg")}, {{}, {}, true});
    EXPECT_EQ(run.status, status_ok) << run.err;
    EXPECT_GT(run.peak_rss_kib, 0);
    std::filesystem::remove(input);
    return run.peak_rss_kib;
  }
};

TEST_P(Memory, TallImageNeedsNoMoreThanAShortOne) {
  const long short_kib = peak_kib(256);
  const long tall_kib = peak_kib(16384);
  std::cout << GetParam().name << ": peak RSS " << short_kib << " KiB for 1024x256, " << tall_kib
            << " KiB for 1024x16384\n";
  RecordProperty("short_peak_kib", std::to_string(short_kib));
  RecordProperty("tall_peak_kib", std::to_string(tall_kib));
  EXPECT_LT(tall_kib, short_kib + margin_kib);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Memory, ::testing::ValuesIn(tall_inputs), ParamName());

}  // namespace
}  // namespace hosttest
