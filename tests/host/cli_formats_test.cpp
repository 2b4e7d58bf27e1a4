// Every input variant xdlhost reads, converted by the real CLI: variants of
// one picture must give exactly the bytes of its plain bottom-up BMP, and
// that must decode to the picture.
#include <tiffio.h>

#include <algorithm>
#include <functional>

#include "tests/host/support/param_name.h"
#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/jpeg_check.h"
#include "tests/host/support/library_files.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

// Odd sizes: partial MCUs on the right and at the bottom, several blocks.
constexpr int width = 203;
// With the width of 203 a 24-bit BMP row takes 609 bytes and is padded to 612, and a one-bit row
// takes 26 bytes and is padded to 28, so a reader that forgets row padding shears the picture. In
// blocks of eight, 203 leaves 3 columns over and 117 leaves 5 rows.
constexpr int height = 117;

// The order matters: reference_file uses the position of an enumerator as an index into its table
// of bit depths. A new family also needs a case in picture_of, a decision in is_grey_family and a
// place in the list of the last test.
enum class Family { colour, grey, palette8, palette4, palette1, bilevel, grey4, grey2, palette2 };

// Called separately for a variant and for its reference, so the exact comparison relies on the
// generators giving the same picture for the same arguments. The empty picture at the end is
// reached only by a value that is no enumerator.
Picture picture_of(Family family) {
  switch (family) {
    case Family::colour: return photo(width, height);
    case Family::grey: return grey_photo(width, height);
    case Family::palette8: return indexed(width, height, 8);
    case Family::palette4: return indexed(width, height, 4);
    case Family::palette1: return indexed(width, height, 1);
    case Family::bilevel: return bilevel(width, height);
    case Family::grey4: return grey_levels(width, height, 4);
    case Family::grey2: return grey_levels(width, height, 2);
    case Family::palette2: return indexed(width, height, 2);
  }
  return {};
}

// Decides how many components the JPEG must have: one for these families, three for the others.
// Palette families count as colour, even the one with a single bit per pixel, while bilevel counts
// as grey.
bool is_grey_family(Family family) {
  return family == Family::grey || family == Family::bilevel || family == Family::grey4 || family == Family::grey2;
}

// The plain form of each family: a bottom-up BMP with a 40-byte header.
Bytes reference_file(Family family) {
  // Two-bit inputs reach the plug-in widened to four bits.
  const uint16_t bits[] = {24, 8, 8, 4, 1, 1, 4, 4, 4};
  // The cast turns the family into a table position: bilevel is 5 and gives 1 bit, grey2 is 7 and
  // gives 4, palette2 is 8 and gives 4. Inserting an enumerator without its depth at the same
  // place would shift every later family to a wrong one.
  return bmp_file(picture_of(family), {.bits = bits[static_cast<int>(family)]});
}

// One row of the table below. The maker receives the picture of the family, so the test can build
// the input and the expected result from the same pixels. Only rows that lose precision need to
// spell out the last field.
struct Variant {
  const char* name;
  Family family;
  std::function<Bytes(const Picture&)> make;
  bool exact = true;  // same bytes as the reference; else close to the picture
};

// Fills BmpSpec by position, so the order here must follow the order of its fields. The masks stay
// zero unless a row passes them, which the rows below do together with bitfields compression.
BmpSpec bmp(uint16_t bits, uint32_t header, bool top_down, BmpCompression c = BmpCompression::rgb,
            std::array<uint32_t, 3> masks = {}) {
  return {bits, header, top_down, c, masks};
}

using enum Family;

// The same pixels with the grey palette turned round (white first), for
// MINISWHITE pages.
Picture white_first(Picture p) {
  // Turning both palette and indices leaves the colour of each pixel as it was. With 256 entries,
  // index 10 becomes 245, and entry 245 of the reversed palette is the old entry 10. With two
  // entries 0 and 1 change places.
  const auto top = static_cast<uint8_t>(p.palette.size() - 1);
  std::reverse(p.palette.begin(), p.palette.end());
  for (uint8_t& index : p.indices) index = static_cast<uint8_t>(top - index);
  return p;
}

// TIFF wants tile sides that are multiples of 16. Tiles of 16 cover 203x117 with 13 across and 8
// down, 208x128 in all, so the reader has to cut the last column and row of tiles. The spec is
// taken and returned by value, which lets these helpers be nested.
TiffSpec tiled(TiffSpec spec, uint32_t side = 16) {
  spec.tile_side = side;
  return spec;
}
// Stores red, green and blue in strips or tiles of their own, so the reader must bring three
// separate pieces together for each pixel.
TiffSpec planes_apart(TiffSpec spec) {
  spec.separate_planes = true;
  return spec;
}
// A count above the height gives a single strip: the row that asks for 1000 puts all 117 rows into
// one.
TiffSpec strips_of(TiffSpec spec, uint32_t rows) {
  spec.rows_per_strip = rows;
  return spec;
}
// Masks are listed red, green, blue. Here each covers a whole byte, so no value is rounded and the
// rows using them can demand exact bytes.
constexpr std::array<uint32_t, 3> masks_8888 = {0x00FF0000, 0x0000FF00, 0x000000FF};
// Five, six and five bits: red and blue keep 32 levels and green 64, so 8-bit values cannot all
// come back and the rows using these masks are marked as not exact.
constexpr std::array<uint32_t, 3> masks_565 = {0xF800, 0x07E0, 0x001F};
// Ten bits a channel, at shifts 20, 10 and 0, with the top two bits of the 32 left out.
constexpr std::array<uint32_t, 3> masks_10bit = {0x3FF00000, 0x000FFC00, 0x000003FF};

// Each row becomes one test. A 16-bit sample has an exact place for each 8-bit value, since 65535
// is 255 times 257, while a maximum of 100 has only 101 levels; that is why the former rows are
// exact and the latter are not. The bilevel picture goes as it is into white_zero pages and
// through white_first into grey ones, the other way round from the 8-bit grey picture.
const Variant variants[] = {
    {"bmp24_top_down", colour, [](const Picture& p) { return bmp_file(p, bmp(24, 40, true)); }},
    {"bmp24_core_header", colour, [](const Picture& p) { return bmp_file(p, bmp(24, 12, false)); }},
    {"bmp24_v4_header", colour, [](const Picture& p) { return bmp_file(p, bmp(24, 108, false)); }},
    {"bmp24_v5_top_down", colour, [](const Picture& p) { return bmp_file(p, bmp(24, 124, true)); }},
    {"bmp32_rgb", colour, [](const Picture& p) { return bmp_file(p, bmp(32, 40, false)); }},
    {"bmp32_bitfields", colour,
     [](const Picture& p) { return bmp_file(p, bmp(32, 40, false, BmpCompression::bitfields, masks_8888)); }},
    {"bmp32_v5_bitfields_top_down", colour,
     [](const Picture& p) { return bmp_file(p, bmp(32, 124, true, BmpCompression::bitfields, masks_8888)); }},
    {"ppm", colour, [](const Picture& p) { return pnm_file(p, false); }},
    {"ppm_16bit", colour, [](const Picture& p) { return pnm_file(p, false, 65535); }},
    {"png_rgb", colour, [](const Picture& p) { return png_file(p, {PngKind::rgb}); }},
    {"png_rgb_alpha", colour, [](const Picture& p) { return png_file(p, {PngKind::rgb_alpha, 8, false, {}, true}); }},
    {"png_rgb_16bit", colour, [](const Picture& p) { return png_file(p, {PngKind::rgb, 16}); }},
    {"png_rgb_interlaced", colour, [](const Picture& p) { return png_file(p, {PngKind::rgb, 8, true}); }},
    {"bmp8_grey_top_down", grey, [](const Picture& p) { return bmp_file(p, bmp(8, 40, true)); }},
    {"pgm", grey, [](const Picture& p) { return pnm_file(p, true); }},
    {"pgm_16bit", grey, [](const Picture& p) { return pnm_file(p, true, 65535); }},
    {"png_grey", grey, [](const Picture& p) { return png_file(p, {PngKind::grey}); }},
    {"png_grey_alpha", grey, [](const Picture& p) { return png_file(p, {PngKind::grey_alpha, 8, false, {}, true}); }},
    {"png_grey_16bit_interlaced", grey, [](const Picture& p) { return png_file(p, {PngKind::grey, 16, true}); }},
    {"bmp8_top_down", palette8, [](const Picture& p) { return bmp_file(p, bmp(8, 40, true)); }},
    {"bmp8_core_header", palette8, [](const Picture& p) { return bmp_file(p, bmp(8, 12, false)); }},
    {"bmp8_v5_header", palette8, [](const Picture& p) { return bmp_file(p, bmp(8, 124, false)); }},
    {"bmp8_rle8", palette8, [](const Picture& p) { return bmp_file(p, bmp(8, 40, false, BmpCompression::rle8)); }},
    {"png_palette", palette8, [](const Picture& p) { return png_file(p, {PngKind::palette}); }},
    {"bmp4_top_down", palette4, [](const Picture& p) { return bmp_file(p, bmp(4, 40, true)); }},
    {"bmp4_rle4", palette4, [](const Picture& p) { return bmp_file(p, bmp(4, 40, false, BmpCompression::rle4)); }},
    {"bmp1_top_down", palette1, [](const Picture& p) { return bmp_file(p, bmp(1, 40, true)); }},
    {"bmp1_core_header", palette1, [](const Picture& p) { return bmp_file(p, bmp(1, 12, false)); }},
    // Netpbm beyond P5/P6.
    {"pbm_p4", bilevel, [](const Picture& p) { return pbm_file(p, false); }},
    {"pbm_p1_ascii", bilevel, [](const Picture& p) { return pbm_file(p, true); }},
    {"pgm_p2_ascii", grey, [](const Picture& p) { return pnm_ascii_file(p, true); }},
    {"ppm_p3_ascii", colour, [](const Picture& p) { return pnm_ascii_file(p, false); }},
    {"ppm_p3_ascii_16bit", colour, [](const Picture& p) { return pnm_ascii_file(p, false, 65535); }},
    // TIFF: every layout and depth of each kind.
    {"tiff_rgb", colour, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::rgb, 8)); }},
    {"tiff_rgb_lzw_one_strip",
     colour, [](const Picture& p) { return tiff_file(p, strips_of(tiff_spec(TiffKind::rgb, 8, COMPRESSION_LZW), 1000)); }},
    {"tiff_rgb_deflate_tiled",
     colour, [](const Picture& p) { return tiff_file(p, tiled(tiff_spec(TiffKind::rgb, 8, COMPRESSION_ADOBE_DEFLATE))); }},
    {"tiff_rgb_16bit", colour, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::rgb, 16)); }},
    {"tiff_rgb_16bit_tiled", colour, [](const Picture& p) { return tiff_file(p, tiled(tiff_spec(TiffKind::rgb, 16), 32)); }},
    {"tiff_rgb_alpha", colour, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::rgb_alpha, 8)); }},
    {"tiff_rgb_planes_apart",
     colour, [](const Picture& p) { return tiff_file(p, planes_apart(tiff_spec(TiffKind::rgb, 8, COMPRESSION_LZW))); }},
    {"tiff_rgb_planes_apart_tiled",
     colour, [](const Picture& p) { return tiff_file(p, tiled(planes_apart(tiff_spec(TiffKind::rgb, 8)), 32)); }},
    {"tiff_grey_packbits", grey, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::grey, 8, COMPRESSION_PACKBITS)); }},
    {"tiff_grey_16bit", grey, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::grey, 16)); }},
    {"tiff_grey_white_zero",
     grey, [](const Picture& p) { return tiff_file(white_first(p), tiff_spec(TiffKind::white_zero, 8)); }},
    {"tiff_grey_4bit", grey4, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::grey, 4)); }},
    {"tiff_grey_2bit_tiled", grey2, [](const Picture& p) { return tiff_file(p, tiled(tiff_spec(TiffKind::grey, 2))); }},
    {"tiff_bilevel", bilevel, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::white_zero, 1)); }},
    {"tiff_bilevel_black_zero",
     bilevel, [](const Picture& p) { return tiff_file(white_first(p), tiff_spec(TiffKind::grey, 1, COMPRESSION_LZW)); }},
    {"tiff_bilevel_g3",
     bilevel, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::white_zero, 1, COMPRESSION_CCITTFAX3)); }},
    {"tiff_bilevel_g4",
     bilevel, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::white_zero, 1, COMPRESSION_CCITTFAX4)); }},
    {"tiff_bilevel_g4_tiled",
     bilevel, [](const Picture& p) { return tiff_file(p, tiled(tiff_spec(TiffKind::white_zero, 1, COMPRESSION_CCITTFAX4))); }},
    {"tiff_palette8", palette8, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::palette, 8)); }},
    {"tiff_palette4_tiled", palette4, [](const Picture& p) { return tiff_file(p, tiled(tiff_spec(TiffKind::palette, 4))); }},
    {"tiff_palette2", palette2, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::palette, 2)); }},
    {"tiff_palette1", palette1, [](const Picture& p) { return tiff_file(p, tiff_spec(TiffKind::palette, 1)); }},
    // GIF: the colour under a transparent index is kept.
    {"gif", palette8, [](const Picture& p) { return gif_file(p, {}); }},
    {"gif_interlaced", palette8, [](const Picture& p) { return gif_file(p, {.interlaced = true}); }},
    {"gif_animated", palette8, [](const Picture& p) { return gif_file(p, {.later_frames = 2}); }},
    {"gif_16_colours", palette4, [](const Picture& p) { return gif_file(p, {}); }},
    // WebP: lossless ones give the picture's own pixels, the first frame of
    // an animation included (alpha: the transparency tests).
    {"webp_lossless", colour, [](const Picture& p) { return webp_file(p, {}); }},
    {"webp_animated", colour, [](const Picture& p) { return webp_file(p, {.later_frames = 2}); }},
    // Depths the host converts with rounding: close to the picture, not equal.
    {"bmp16_555", colour, [](const Picture& p) { return bmp_file(p, bmp(16, 40, false)); }, false},
    {"bmp16_565_bitfields", colour,
     [](const Picture& p) { return bmp_file(p, bmp(16, 40, false, BmpCompression::bitfields, masks_565)); }, false},
    {"bmp16_565_v5_top_down", colour,
     [](const Picture& p) { return bmp_file(p, bmp(16, 124, true, BmpCompression::bitfields, masks_565)); }, false},
    {"bmp32_10bit_bitfields", colour,
     [](const Picture& p) { return bmp_file(p, bmp(32, 40, false, BmpCompression::bitfields, masks_10bit)); }, false},
    {"ppm_maxval_100", colour, [](const Picture& p) { return pnm_file(p, false, 100); }, false},
    {"pgm_maxval_100", grey, [](const Picture& p) { return pnm_file(p, true, 100); }, false},
    {"pgm_p2_ascii_maxval_1000", grey, [](const Picture& p) { return pnm_ascii_file(p, true, 1000); }, false},
    // Lossy on the way in.
    {"tiff_ycbcr_jpeg",
     colour,
     [](const Picture& p) {
       // The spec needs a field that the tiff_spec call does not set, hence the longer body.
       // Converting to YCbCr and compressing as JPEG both change pixels before the host sees them.
       TiffSpec spec = tiff_spec(TiffKind::rgb, 8, COMPRESSION_JPEG);
       spec.ycbcr = true;
       return tiff_file(p, spec);
     },
     false},
    {"jpeg_colour", colour, [](const Picture& p) { return jpeg_file(p, {}); }, false},
    {"jpeg_grey", grey, [](const Picture& p) { return jpeg_file(p, {.grey = true}); }, false},
    {"webp_lossy", colour, [](const Picture& p) { return webp_file(p, {.lossless = false}); }, false},
    {"jpeg_progressive", colour, [](const Picture& p) { return jpeg_file(p, {.progressive = true}); }, false},
    {"jpeg_arithmetic", colour, [](const Picture& p) { return jpeg_file(p, {.arithmetic = true}); }, false},
    {"jpeg_arithmetic_progressive_grey",
     grey, [](const Picture& p) { return jpeg_file(p, {.grey = true, .progressive = true, .arithmetic = true}); }, false},
};

// CliTest already brings in the googletest base class, so only the parameter interface is added;
// TestWithParam would add that base a second time.
class Formats : public CliTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(Formats, ConvertsLikeThePlainBitmap) {
  const Variant& variant = GetParam();
  const Picture picture = picture_of(variant.family);
  // The name has no extension, so it gives no hint of the format and the content has to tell.
  const Bytes jpeg = convert(put("input", variant.make(picture)));
  if (variant.exact) {
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing two whole JPEGs.
    EXPECT_TRUE(jpeg == convert(put("reference.bmp", reference_file(variant.family))))
        << "differs from the JPEG of the plain bottom-up BMP";
    // An exact row needs no decoding here: its bytes equal those of the reference, and
    // PlainBitmapsDecodeToTheirPictures checks the references against their pictures.
    return;
  }
  const DecodedJpeg decoded = decode_jpeg(jpeg);
  // Stops the test, since size, components and pixels mean nothing after a failed decode.
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, width);
  EXPECT_EQ(decoded.height, height);
  EXPECT_EQ(decoded.components, is_grey_family(variant.family) ? 1 : 3);
  // By the usual formula with a peak of 255, 30 dB is a mean square error of about 65, or roughly
  // 8 levels. That leaves room for rounding and two lossy steps but not for swapped channels or
  // shifted rows.
  EXPECT_GT(psnr(picture, decoded), 30.0);
}

// Googletest wants the generated names to be unique and made of letters, digits and underscores,
// so keep to that when naming rows.
INSTANTIATE_TEST_SUITE_P(Inputs, Formats, ::testing::ValuesIn(variants), ParamName());

// The references themselves, against their pictures.
TEST_F(CliTest, PlainBitmapsDecodeToTheirPictures) {
  // Written out by hand: a family left out here would have variants compared with a reference that
  // nothing has checked.
  for (Family family : {colour, grey, palette8, palette4, palette1, bilevel, grey4, grey2, palette2}) {
    const Picture picture = picture_of(family);
    const DecodedJpeg decoded = decode_jpeg(convert(put("plain.bmp", reference_file(family))));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_EQ(decoded.components, is_grey_family(family) ? 1 : 3);
    // The loop runs all families in one test, so the message gives the enumerator's number to tell
    // which one fell short.
    EXPECT_GT(psnr(picture, decoded), 30.0) << "family " << static_cast<int>(family);
  }
}

}  // namespace
}  // namespace hosttest
