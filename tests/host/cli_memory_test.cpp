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

// Inputs that would make the host hold far more than their pixels need are
// refused within a few MiB.
constexpr long refusal_peak_limit_kib = 32 * 1024;

// A 4x4 PNG with, after its header, a chunk that announces 2 GiB and holds
// 60 bytes: libpng would allocate what the length says.
Bytes png_with_huge_chunk(const char* type) {
  Bytes file = png_file(photo(4, 4), {});
  constexpr size_t after_header = 8 + 25;
  Bytes chunk = {0x7F, 0xFF, 0xFF, 0xFF};
  chunk.insert(chunk.end(), type, type + 4);
  chunk.resize(chunk.size() + 60, 'x');
  file.insert(file.begin() + after_header, chunk.begin(), chunk.end());
  return file;
}

TEST_F(CliTest, HugeChunksAreRefusedInLittleMemory) {
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "prVt"}) {
    const std::string input = put("huge.png", png_with_huge_chunk(type));
    const RunResult run = xdlhost({"convert", input, file("out.jpg")}, {{}, {}, true});
    EXPECT_EQ(run.status, status_input) << type << ": " << run.err;
    EXPECT_LT(run.peak_rss_kib, refusal_peak_limit_kib + build_overhead_rss_kib()) << type;
    std::cout << type << " chunk of 2 GiB: peak RSS " << run.peak_rss_kib << " KiB\n";
  }
}

// Standard input and devices are copied to a temporary file, up to a bound.
TEST_F(CliTest, EndlessInputIsRefusedInLittleMemory) {
  const RunOptions from_zero{{}, "/dev/zero", true};
  for (const auto& [arguments, options] :
       {std::pair{std::vector<std::string>{"convert", "/dev/zero", file("out.jpg")}, RunOptions{{}, {}, true}},
        std::pair{std::vector<std::string>{"convert", "-", file("out.jpg")}, from_zero}}) {
    const RunResult run = xdlhost(arguments, options);
    EXPECT_EQ(run.status, status_input) << run.err;
    EXPECT_NE(run.err.find("more than 1024 MiB"), std::string::npos) << run.err;
    EXPECT_LT(run.peak_rss_kib, refusal_peak_limit_kib + build_overhead_rss_kib());
    std::cout << arguments[1] << " endless: peak RSS " << run.peak_rss_kib << " KiB\n";
  }
  EXPECT_FALSE(std::filesystem::exists(file("out.jpg")));
}

// The copy of standard input goes to $TMPDIR, as the user chose (/tmp may
// be memory): a TMPDIR that is not there is not silently passed over.
TEST_F(CliTest, StandardInputIsCopiedIntoTmpdir) {
  const std::string input = put("in.bmp", bmp_file(photo(20, 10), {}));
  std::filesystem::create_directory(file("spool"));
  for (const auto& [folder, status] : {std::pair{file("spool"), status_ok}, std::pair{file("missing"), status_input}}) {
    RunOptions options{{{"TMPDIR", folder}}, input};
    const RunResult run = xdlhost({"convert", "-", file("out.jpg")}, options);
    EXPECT_EQ(run.status, status) << folder << ": " << run.err;
    if (status == status_input) {
      EXPECT_NE(run.err.find("cannot create a temporary file: No such file"), std::string::npos) << run.err;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(file("spool")));  // nameless from the start
}

// --rows-per-block asks for rows; a block still holds at most 8 MiB. A
// 65535-wide grey image: 384 rows would be 24 MiB a block, 64 rows 4 MiB.
TEST_F(CliTest, BlocksAreBoundedInBytes) {
  const std::string input = put("wide.pgm", pnm_file(grey_photo(65535, 384), true));
  long peak[2] = {};
  const char* rows[2] = {"64", "384"};
  for (int i = 0; i < 2; ++i) {
    const RunResult run = xdlhost({"convert", input, file("out.jpg"), "--rows-per-block", rows[i]}, {{}, {}, true});
    EXPECT_EQ(run.status, status_ok) << run.err;
    peak[i] = run.peak_rss_kib;
  }
  std::cout << "65535x384 grey: peak RSS " << peak[0] << " KiB at 64 rows a block, " << peak[1]
            << " KiB when 384 are asked for\n";
  EXPECT_LT(peak[1], peak[0] + 16 * 1024);
}

}  // namespace
}  // namespace hosttest
