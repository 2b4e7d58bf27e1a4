// TIFF sample layouts beyond the plain ones, through the real CLI: each
// page must give exactly the JPEG of a plain BMP of the pixels it holds
// (CMYK: that of its 8-bit form), and what libtiff cannot decode is refused
// as unsupported, not damaged.
#include <tiffio.h>

#include <cmath>
#include <functional>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/library_files.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

constexpr int width = 75;
constexpr int height = 41;

// Each channel of the photo kept to the levels `bits` can hold, rounded.
Picture quantised(Picture p, int bits) {
  const int top = (1 << bits) - 1;
  auto q = [top](uint8_t level) {
    const long steps = std::lround(level * top / 255.0);
    return static_cast<uint8_t>(std::lround(steps * 255.0 / top));
  };
  for (Rgb& c : p.pixels) c = {q(c.r), q(c.g), q(c.b)};
  for (uint8_t& index : p.indices) index = q(index);
  for (size_t i = 0; i < p.indices.size(); ++i) p.pixels[i] = p.palette[p.indices[i]];
  return p;
}

struct Layout {
  const char* name;
  std::function<Picture()> picture;
  TiffSpec spec;
  bool grey = false;  // the reference is an 8-bit grey BMP, else 24-bit
};

TiffSpec scaled(TiffKind kind, int bits, uint16_t format = SAMPLEFORMAT_UINT) {
  TiffSpec spec = tiff_spec(kind, bits);
  spec.scale_levels = true;
  spec.sample_format = format;
  return spec;
}
template <class Change>
TiffSpec with(TiffSpec spec, Change change) {
  change(spec);
  return spec;
}

Picture colour() { return photo(width, height); }
Picture grey() { return grey_photo(width, height); }

const Layout layouts[] = {
    // Integers of every width, scaled by their range.
    {"grey_12bit", grey, scaled(TiffKind::grey, 12), true},
    {"grey_12bit_lzw_tiled", grey, with(scaled(TiffKind::grey, 12), [](TiffSpec& s) {
       s.compression = COMPRESSION_LZW;
       s.tile_side = 16;
     }), true},
    {"grey_24bit_big_endian", grey, with(scaled(TiffKind::grey, 24), [](TiffSpec& s) { s.big_endian = true; }), true},
    {"grey_32bit", grey, scaled(TiffKind::grey, 32), true},
    {"grey_64bit_big_endian", grey, with(scaled(TiffKind::grey, 64), [](TiffSpec& s) { s.big_endian = true; }), true},
    {"grey_8bit_signed", grey, scaled(TiffKind::grey, 8, SAMPLEFORMAT_INT), true},
    {"grey_16bit_signed_big_endian",
     grey, with(scaled(TiffKind::grey, 16, SAMPLEFORMAT_INT), [](TiffSpec& s) { s.big_endian = true; }), true},
    {"grey_32bit_signed", grey, scaled(TiffKind::grey, 32, SAMPLEFORMAT_INT), true},
    {"grey_3bit", [] { return quantised(grey(), 3); }, scaled(TiffKind::grey, 3), true},
    {"grey_6bit", [] { return quantised(grey(), 6); }, scaled(TiffKind::grey, 6), true},
    // Floating point: 0..1 unless SMinSampleValue/SMaxSampleValue say otherwise.
    {"grey_float32", grey, scaled(TiffKind::grey, 32, SAMPLEFORMAT_IEEEFP), true},
    {"grey_float32_predictor", grey, with(scaled(TiffKind::grey, 32, SAMPLEFORMAT_IEEEFP), [](TiffSpec& s) {
       s.compression = COMPRESSION_ADOBE_DEFLATE;
       s.predictor = PREDICTOR_FLOATINGPOINT;
     }), true},
    {"grey_float64_range_tags", grey, with(scaled(TiffKind::grey, 64, SAMPLEFORMAT_IEEEFP), [](TiffSpec& s) {
       s.float_low = -4;
       s.float_high = 1000;
       s.float_range_tags = true;
     }), true},
    {"grey_float16_big_endian",
     grey, with(scaled(TiffKind::grey, 16, SAMPLEFORMAT_IEEEFP), [](TiffSpec& s) { s.big_endian = true; }), true},
    {"grey_float24", grey, scaled(TiffKind::grey, 24, SAMPLEFORMAT_IEEEFP), true},
    // RGB below 8 bits, above 16, in separate planes.
    {"rgb_1bit", [] { return quantised(colour(), 1); }, scaled(TiffKind::rgb, 1)},
    {"rgb_2bit", [] { return quantised(colour(), 2); }, scaled(TiffKind::rgb, 2)},
    {"rgb_4bit_separate", [] { return quantised(colour(), 4); },
     with(scaled(TiffKind::rgb, 4), [](TiffSpec& s) { s.separate_planes = true; })},
    {"rgb_5bit", [] { return quantised(colour(), 5); }, scaled(TiffKind::rgb, 5)},
    {"rgb_12bit_separate_tiled", colour, with(scaled(TiffKind::rgb, 12), [](TiffSpec& s) {
       s.separate_planes = true;
       s.tile_side = 16;
     })},
    {"rgb_float32_separate", colour, with(scaled(TiffKind::rgb, 32, SAMPLEFORMAT_IEEEFP), [](TiffSpec& s) {
       s.separate_planes = true;
     })},
    // Separate planes: whole strips a plane at a time, 16x16 tiles that
    // libtiff's RGBA interface refused, an alpha plane left unread.
    {"rgb_8bit_separate_tiled_16", colour, with(tiff_spec(TiffKind::rgb, 8), [](TiffSpec& s) {
       s.separate_planes = true;
       s.tile_side = 16;
     })},
    {"rgb_16bit_separate_tiled_16", colour, with(tiff_spec(TiffKind::rgb, 16), [](TiffSpec& s) {
       s.separate_planes = true;
       s.tile_side = 16;
     })},
    {"rgb_alpha_separate_one_strip", colour, with(tiff_spec(TiffKind::rgb_alpha, 8, COMPRESSION_LZW), [](TiffSpec& s) {
       s.separate_planes = true;
       s.rows_per_strip = height;
     })},
    // Palettes of other widths: 16 bits through the colour map to 24-bit.
    {"palette_16bit", [] { return indexed(width, height, 8); }, tiff_spec(TiffKind::palette, 16)},
    {"palette_16bit_tiled", [] { return indexed(width, height, 8); },
     with(tiff_spec(TiffKind::palette, 16), [](TiffSpec& s) { s.tile_side = 16; })},
};

class TiffLayouts : public CliTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(TiffLayouts, ConvertLikeABmpOfTheirPixels) {
  const Layout& layout = GetParam();
  const Picture picture = layout.picture();
  const Bytes jpeg = convert(put("input.tif", tiff_file(picture, layout.spec)));
  const Bytes reference = bmp_file(picture, {.bits = static_cast<uint16_t>(layout.grey ? 8 : 24)});
  EXPECT_TRUE(jpeg == convert(put("reference.bmp", reference))) << "differs from the JPEG of a BMP of its pixels";
}

INSTANTIATE_TEST_SUITE_P(Pages, TiffLayouts, ::testing::ValuesIn(layouts), ParamName());

// CMYK in separate planes or of other depths, read sample by sample, goes
// through the same colour conversion as the 8-bit contiguous page.
TEST_F(CliTest, CmykPagesOfAnyLayoutGiveTheColoursOfTheirEightBitForm) {
  const Picture picture = photo(width, height);
  const Bytes reference = convert(put("cmyk8.tif", tiff_file(picture, tiff_spec(TiffKind::cmyk, 8))));
  TiffSpec planes = tiff_spec(TiffKind::cmyk, 8);
  planes.separate_planes = true;
  TiffSpec sixteen_planes_tiled = tiff_spec(TiffKind::cmyk, 16);
  sixteen_planes_tiled.separate_planes = true;
  sixteen_planes_tiled.tile_side = 16;
  TiffSpec twelve = scaled(TiffKind::cmyk, 12);
  for (const auto& [name, file] : {std::pair{"cmyk8-planes.tif", tiff_file(picture, planes)},
                                   std::pair{"cmyk16-planes-tiled.tif", tiff_file(picture, sixteen_planes_tiled)},
                                   std::pair{"cmyk12.tif", tiff_file(picture, twelve)}}) {
    EXPECT_TRUE(convert(put(name, file)) == reference) << name;
  }
}

TEST_F(CliTest, FloatMappingAndWideSamplesAreSaidOnce) {
  for (const auto& [spec, said] :
       {std::pair{scaled(TiffKind::grey, 32, SAMPLEFORMAT_IEEEFP), "32-bit floating-point samples (0..1 mapped to 8 bits)"},
        std::pair{with(scaled(TiffKind::grey, 64, SAMPLEFORMAT_IEEEFP), [](TiffSpec& s) {
                    s.float_low = -4;
                    s.float_high = 1000;
                    s.float_range_tags = true;
                  }),
                  "64-bit floating-point samples (-4..1000 mapped to 8 bits)"},
        std::pair{scaled(TiffKind::grey, 16, SAMPLEFORMAT_INT), "16-bit signed samples"},
        std::pair{scaled(TiffKind::rgb, 12), "12-bit samples (rounded to 8 bits)"}}) {
    const RunResult run = xdlhost({"convert", put("in.tif", tiff_file(grey_photo(9, 5), spec)), file("out.jpg")});
    ASSERT_EQ(run.status, status_ok) << run.err;
    EXPECT_NE(run.err.find(std::string("dropped ") + said), std::string::npos) << run.err;
  }
}

// What libtiff cannot decode is named unsupported, with libtiff's reason.
TEST_F(CliTest, LayoutsLibtiffCannotDecodeAreUnsupportedNotDamaged) {
  TiffSpec complex = tiff_spec(TiffKind::grey, 32);
  complex.sample_format = SAMPLEFORMAT_COMPLEXINT;
  TiffSpec float8 = tiff_spec(TiffKind::grey, 8);
  float8.sample_format = SAMPLEFORMAT_IEEEFP;
  for (const TiffSpec& spec : {complex, float8}) {
    const RunResult run = xdlhost({"convert", put("in.tif", tiff_file(grey_photo(9, 5), spec)), file("out.jpg")});
    EXPECT_EQ(run.status, status_input);
    EXPECT_NE(run.err.find("unsupported TIFF"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
  }
}

// A fax page whose data stops short of its last rows: libtiff only warns
// (premature end of line) and decodes what there is, as other programs take
// it; the page converts and the damage is said.
TEST_F(CliTest, AFaxPageThatEndsEarlyConvertsWithLibtiffsWarning) {
  TiffSpec spec = tiff_spec(TiffKind::white_zero, 1, COMPRESSION_CCITTFAX3);
  spec.rows_per_strip = 117;
  Bytes fax = tiff_file(bilevel(203, 117), spec);
  // The one StripByteCounts entry of the little-endian directory, cut by a third.
  const uint32_t directory = fax[4] | fax[5] << 8 | fax[6] << 16 | static_cast<uint32_t>(fax[7]) << 24;
  const unsigned entries = fax[directory] | fax[directory + 1] << 8;
  bool cut = false;
  for (unsigned e = 0; e < entries; ++e) {
    const size_t at = directory + 2 + 12 * e;
    if ((fax[at] | fax[at + 1] << 8) != TIFFTAG_STRIPBYTECOUNTS) continue;
    const uint32_t count = fax[at + 8] | fax[at + 9] << 8 | fax[at + 10] << 16;
    put32(fax, at + 8, count * 2 / 3);
    cut = true;
  }
  ASSERT_TRUE(cut);
  const RunResult run = xdlhost({"convert", put("fax.tif", fax), file("out.jpg")});
  EXPECT_EQ(run.status, status_ok) << run.err;
  EXPECT_NE(run.err.find("damaged data recovered: Fax3Decode1D: Premature EOL"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace hosttest
