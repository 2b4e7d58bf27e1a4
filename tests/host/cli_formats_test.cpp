// Every input variant xdlhost reads, converted by the real CLI: variants of
// one picture must give exactly the bytes of its plain bottom-up BMP, and
// that must decode to the picture.
#include <functional>

#include "tests/host/support/param_name.h"
#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/jpeg_check.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

// Odd sizes: partial MCUs on the right and at the bottom, several blocks.
constexpr int width = 203;
constexpr int height = 117;

enum class Family { colour, grey, palette8, palette4, palette1 };

Picture picture_of(Family family) {
  switch (family) {
    case Family::colour: return photo(width, height);
    case Family::grey: return grey_photo(width, height);
    case Family::palette8: return indexed(width, height, 8);
    case Family::palette4: return indexed(width, height, 4);
    case Family::palette1: return indexed(width, height, 1);
  }
  return {};
}

// The plain form of each family: a bottom-up BMP with a 40-byte header.
Bytes reference_file(Family family) {
  const uint16_t bits[] = {24, 8, 8, 4, 1};
  return bmp_file(picture_of(family), {.bits = bits[static_cast<int>(family)]});
}

struct Variant {
  const char* name;
  Family family;
  std::function<Bytes(const Picture&)> make;
  bool exact = true;  // same bytes as the reference; else close to the picture
};

BmpSpec bmp(uint16_t bits, uint32_t header, bool top_down, BmpCompression c = BmpCompression::rgb,
            std::array<uint32_t, 3> masks = {}) {
  return {bits, header, top_down, c, masks};
}

using enum Family;
constexpr std::array<uint32_t, 3> masks_8888 = {0x00FF0000, 0x0000FF00, 0x000000FF};
constexpr std::array<uint32_t, 3> masks_565 = {0xF800, 0x07E0, 0x001F};
constexpr std::array<uint32_t, 3> masks_10bit = {0x3FF00000, 0x000FFC00, 0x000003FF};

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
    {"png_rgb_alpha", colour, [](const Picture& p) { return png_file(p, {PngKind::rgb_alpha}); }},
    {"png_rgb_16bit", colour, [](const Picture& p) { return png_file(p, {PngKind::rgb, 16}); }},
    {"png_rgb_interlaced", colour, [](const Picture& p) { return png_file(p, {PngKind::rgb, 8, true}); }},
    {"bmp8_grey_top_down", grey, [](const Picture& p) { return bmp_file(p, bmp(8, 40, true)); }},
    {"pgm", grey, [](const Picture& p) { return pnm_file(p, true); }},
    {"pgm_16bit", grey, [](const Picture& p) { return pnm_file(p, true, 65535); }},
    {"png_grey", grey, [](const Picture& p) { return png_file(p, {PngKind::grey}); }},
    {"png_grey_alpha", grey, [](const Picture& p) { return png_file(p, {PngKind::grey_alpha}); }},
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
};

class Formats : public CliTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(Formats, ConvertsLikeThePlainBitmap) {
  const Variant& variant = GetParam();
  const Picture picture = picture_of(variant.family);
  const Bytes jpeg = convert(put("input", variant.make(picture)));
  if (variant.exact) {
    EXPECT_TRUE(jpeg == convert(put("reference.bmp", reference_file(variant.family))))
        << "differs from the JPEG of the plain bottom-up BMP";
    return;
  }
  const DecodedJpeg decoded = decode_jpeg(jpeg);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, width);
  EXPECT_EQ(decoded.height, height);
  EXPECT_EQ(decoded.components, variant.family == grey ? 1 : 3);
  EXPECT_GT(psnr(picture, decoded), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Formats, ::testing::ValuesIn(variants), ParamName());

// The references themselves, against their pictures.
TEST_F(CliTest, PlainBitmapsDecodeToTheirPictures) {
  for (Family family : {colour, grey, palette8, palette4, palette1}) {
    const Picture picture = picture_of(family);
    const DecodedJpeg decoded = decode_jpeg(convert(put("plain.bmp", reference_file(family))));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_EQ(decoded.components, family == grey ? 1 : 3);
    EXPECT_GT(psnr(picture, decoded), 30.0) << "family " << static_cast<int>(family);
  }
}

}  // namespace
}  // namespace hosttest
