// How inputs reach the plug-in: 1-bit stays 1-bit, palettes stay palettes,
// grey becomes a grey palette (the summary line tells the bitmap handed
// over), and the page of a TIFF can be chosen.
#include <functional>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/jpeg_check.h"
#include "tests/host/support/library_files.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

// Stores small pictures in many file formats, converts them through the command line and checks
// which bitmap form the host reports handing over. The table pairs a maker of input bytes with the
// words expected in the -v summary, and the parameterised test runs once per entry. A separate
// test builds a two-page TIFF and checks page choice by comparing output bytes with those of the
// same pictures stored as BMP.
struct Form {
  const char* name;
  std::function<Bytes()> make;
  const char* handed_over;
};

// 45 is no multiple of 8, so a 1-bit row fills five bytes and 5 bits of a sixth, and a 4-bit row
// ends in half a byte.
constexpr int w = 45, h = 30;
// A 2-bit palette is expected as a 4-bit one: the forms named here have 1, 4, 8 or 24 bits, so it
// moves to the next wider.
const Form forms[] = {
    {"pbm_p4", [] { return pbm_file(bilevel(w, h), false); }, "1-bit grey"},
    {"pbm_p1", [] { return pbm_file(bilevel(w, h), true); }, "1-bit grey"},
    {"tiff_g4", [] { return tiff_file(bilevel(w, h), tiff_spec(TiffKind::white_zero, 1, 4)); }, "1-bit grey"},
    {"tiff_palette1", [] { return tiff_file(indexed(w, h, 1), tiff_spec(TiffKind::palette, 1)); }, "1-bit palette"},
    {"tiff_palette4", [] { return tiff_file(indexed(w, h, 4), tiff_spec(TiffKind::palette, 4)); }, "4-bit palette"},
    {"tiff_palette2", [] { return tiff_file(indexed(w, h, 2), tiff_spec(TiffKind::palette, 2)); }, "4-bit palette"},
    {"tiff_grey4", [] { return tiff_file(grey_levels(w, h, 4), tiff_spec(TiffKind::grey, 4)); }, "4-bit grey"},
    {"tiff_palette8", [] { return tiff_file(indexed(w, h, 8), tiff_spec(TiffKind::palette, 8)); }, "8-bit palette"},
    {"tiff_grey8", [] { return tiff_file(grey_photo(w, h), tiff_spec(TiffKind::grey, 8)); }, "8-bit grey"},
    {"tiff_rgb", [] { return tiff_file(photo(w, h), tiff_spec(TiffKind::rgb, 8)); }, "24-bit"},
    {"gif", [] { return gif_file(indexed(w, h, 8), {}); }, "8-bit palette"},
    {"jpeg_grey", [] { return jpeg_file(grey_photo(w, h), {.grey = true}); }, "8-bit grey"},
    {"jpeg_colour", [] { return jpeg_file(photo(w, h), {}); }, "24-bit"},
    {"pgm_ascii", [] { return pnm_ascii_file(grey_photo(w, h), true); }, "8-bit grey"},
    {"png_palette", [] { return png_file(indexed(w, h, 8), {PngKind::palette}); }, "8-bit palette"},
};

class Forms : public CliTest, public ::testing::WithParamInterface<Form> {};

TEST_P(Forms, ReachThePluginInTheirCheapestForm) {
  const RunResult run = xdlhost({"convert", put("in", GetParam().make()), file("out.jpg"), "-v"});
  ASSERT_EQ(run.status, status_ok) << run.err;
  // The comma closes the match: "45x30 1-bit grey," must end there, so a longer description with
  // the same start fails.
  const std::string expected = std::to_string(w) + "x" + std::to_string(h) + " " + GetParam().handed_over + ",";
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Inputs, Forms, ::testing::ValuesIn(forms), ParamName());

TEST_F(CliTest, PageChoosesTheTiffPage) {
  // The pages differ in size and colour, so output from the wrong page cannot equal the reference.
  const Picture first = photo(40, 30);
  const Picture second = grey_photo(23, 17);
  const std::string input =
      put("pages.tif", tiff_file({{first, tiff_spec(TiffKind::rgb, 8)}, {second, tiff_spec(TiffKind::grey, 8)}}));
  EXPECT_EQ(convert(input), convert(put("first.bmp", bmp_file(first, {}))));
  // Pages count from 1. The reference is an 8-bit BMP to match the depth of the grey page.
  EXPECT_EQ(convert(input, {"--page", "2"}), convert(put("second.bmp", bmp_file(second, {.bits = 8}))));
  EXPECT_EQ(convert(input, {"--page=1"}), convert(input));

  const RunResult missing = xdlhost({"convert", input, file("out.jpg"), "--page", "3"});
  EXPECT_EQ(missing.status, status_input);
  EXPECT_NE(missing.err.find("no page 3: the TIFF has 2 pages"), std::string::npos) << missing.err;
  const RunResult not_tiff = xdlhost({"convert", put("in.png", png_file(first, {})), file("out.jpg"), "--page", "2"});
  EXPECT_EQ(not_tiff.status, status_input);
  EXPECT_NE(not_tiff.err.find("only TIFF"), std::string::npos) << not_tiff.err;
  // Page 3 is an input error, since it depends on the file's page count; 0 is wrong for any file,
  // hence a usage error.
  const RunResult zero = xdlhost({"convert", input, file("out.jpg"), "--page", "0"});
  EXPECT_EQ(zero.status, status_usage);
}

}  // namespace
}  // namespace hosttest
