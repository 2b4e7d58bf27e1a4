// The BMP header reader on crafted headers: every refusal names its reason,
// and sizes are computed without overflow.
#include <gtest/gtest.h>

#include <functional>

#include "host/readers/bmp_header.h"
#include "host/readers/bmp_reader.h"
#include "host/readers/input_error.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/image_files.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

using kvhost::BmpLayout;
using kvhost::InputError;
using kvhost::MemorySource;

// Parses a file held in memory. An InputError is left to propagate, because refusal() depends on
// catching it.
BmpLayout layout_of(const Bytes& file) {
  MemorySource source(file, "test.bmp");
  return kvhost::read_bmp_layout(source);
}

// Turns the outcome of parsing into text. A file that is wrongly accepted gives "(accepted)",
// which contains none of the expected reasons, so the test fails with a readable message. Other
// exception types are not caught here and reach gtest.
std::string refusal(const Bytes& file) {
  try {
    layout_of(file);
  } catch (const InputError& error) {
    return error.what();
  }
  return "(accepted)";
}

Bytes colour_bmp(BmpSpec spec = {}) { return bmp_file(photo(20, 10), spec); }
// The depth goes both to the picture and to the header, so the two agree until a case patches one
// of them.
Bytes palette_bmp(uint16_t bits = 8) { return bmp_file(indexed(20, 10, bits), {.bits = bits}); }

// One refused file. The file is built only when its test runs, and reason needs to be just a part
// of the error text.
struct Crafted {
  const char* name;
  std::function<Bytes()> make;
  const char* reason;
};

// These helpers take the file by value and return the changed copy, so calls can be nested to
// patch several fields.
Bytes set32(Bytes f, size_t at, uint32_t v) { put32(f, at, v); return f; }
Bytes set16(Bytes f, size_t at, uint16_t v) { put16(f, at, v); return f; }
Bytes cut(Bytes f, size_t size) { f.resize(size); return f; }
Bytes bitfields(uint16_t bits, std::array<uint32_t, 3> masks) {
  return colour_bmp({.bits = bits, .compression = BmpCompression::bitfields, .masks = masks});
}

// The first size counts padded rows: 65535 x 3 = 196605 bytes, rounded up to 196608, times 65535
// gives 12884705280. Height 0x80000000 is the one negative 32-bit value whose negation does not
// fit. The cut sizes add up the 14-byte file header, the 40-byte info header and what is left of
// the next part: 4 bytes hold one mask of three, 100 bytes hold 25 four-byte palette entries.
// Pixel offset 60 lies 6 bytes into the palette, which starts at 54.
const Crafted crafted[] = {
    // 65535 x 65535 x 3 bytes is more than 32 bits can count.
    {"largest_size_in_a_small_file",
     [] { return set32(set32(colour_bmp(), bmp_offset_width, 65535), bmp_offset_height, 65535); },
     "the pixels need 12884705280 bytes"},
    {"most_negative_height", [] { return set32(colour_bmp(), bmp_offset_height, 0x80000000u); }, "image too large"},
    {"negative_width", [] { return set32(colour_bmp(), bmp_offset_width, static_cast<uint32_t>(-20)); },
     "bad image size"},
    {"zero_width", [] { return set32(colour_bmp(), bmp_offset_width, 0); }, "bad image size"},
    {"os2_header", [] { return set32(colour_bmp(), 14, 64); }, "unsupported BMP header of 64 bytes"},
    {"zero_header", [] { return set32(colour_bmp(), 14, 0); }, "unsupported BMP header of 0 bytes"},
    {"not_bm", [] { Bytes f = colour_bmp(); f[1] = 'A'; return f; }, "not a BMP file"},
    {"embedded_png", [] { return set32(colour_bmp(), bmp_offset_compression, 5); }, "compression 5"},
    {"cmyk", [] { return set32(colour_bmp(), bmp_offset_compression, 11); }, "compression 11"},
    {"rle_top_down",
     [] { return set32(set32(palette_bmp(), bmp_offset_compression, 1), bmp_offset_height, static_cast<uint32_t>(-10)); },
     "top-down BMP cannot be RLE"},
    {"rle8_with_4_bits", [] { return set32(palette_bmp(4), bmp_offset_compression, 1); }, "RLE8 compression with 4"},
    {"rle4_with_8_bits", [] { return set32(palette_bmp(8), bmp_offset_compression, 2); }, "RLE4 compression with 8"},
    {"bitfields_with_24_bits", [] { return set32(colour_bmp(), bmp_offset_compression, 3); }, "bit-field masks with 24"},
    {"mask_with_a_gap", [] { return bitfields(16, {0xF0F0, 0x0F00, 0x000F}); }, "gaps"},
    {"masks_overlap", [] { return bitfields(16, {0xF800, 0xFC00, 0x001F}); }, "overlap"},
    {"mask_wider_than_16_bits", [] { return bitfields(16, {0x1F0000, 0x07E0, 0x001F}); }, "does not fit"},
    {"masks_cut_off", [] { return cut(bitfields(16, {0xF800, 0x07E0, 0x001F}), 14 + 40 + 4); }, "colour masks"},
    {"palette_cut_off", [] { return cut(palette_bmp(), 14 + 40 + 100); }, "truncated BMP palette"},
    {"pixels_inside_the_palette", [] { return set32(palette_bmp(), bmp_offset_pixels, 60); }, "inside the palette"},
    {"pixels_inside_the_header", [] { return set32(colour_bmp(), bmp_offset_pixels, 20); }, "inside the header"},
    {"pixels_past_the_end", [] { return set32(colour_bmp(), bmp_offset_pixels, 0xFFFFFFF0u); }, "past the end"},
    {"too_many_colours", [] { return set32(palette_bmp(4), bmp_offset_colours_used, 17); }, "palette of 17 colours"},
    {"zero_bits", [] { return set16(colour_bmp(), bmp_offset_bits, 0); }, "depth of 0 bits"},
    {"rows_cut_off", [] { Bytes f = colour_bmp(); return cut(f, f.size() - 1); }, "truncated BMP"},
};

class CraftedHeader : public ::testing::TestWithParam<Crafted> {};

TEST_P(CraftedHeader, IsRefusedWithItsReason) {
  const std::string reason = refusal(GetParam().make());
  EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Bmp, CraftedHeader, ::testing::ValuesIn(crafted), ParamName());

TEST(BmpLayout, ReadsWhatTheHeaderSays) {
  // A top-down file stores a negative height; the layout gives it as a positive 10 with a separate
  // flag. The stride is 20 pixels x 3 bytes = 60, already a multiple of four.
  const BmpLayout top_down = layout_of(colour_bmp({.header_size = 124, .top_down = true}));
  EXPECT_TRUE(top_down.top_down);
  EXPECT_EQ(top_down.height, 10);
  EXPECT_EQ(top_down.file_stride, 60u);

  const BmpLayout v5 = layout_of(bitfields(16, {0xF800, 0x07E0, 0x001F}));
  EXPECT_EQ(v5.masks, (std::array<uint32_t, 3>{0xF800, 0x07E0, 0x001F}));
  // Without masks in the file, 16-bit pixels get the default of five bits for each colour.
  EXPECT_EQ(layout_of(colour_bmp({.bits = 16})).masks, (std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}));

  // A core header stores its palette as 3-byte entries.
  const Picture picture = indexed(20, 10, 4);
  const BmpLayout core = layout_of(bmp_file(picture, {.bits = 4, .header_size = 12}));
  // The size is asserted first because the next lines index the palette.
  ASSERT_EQ(core.palette.size(), 16u);
  // Entry 5 starts at byte 15 with 3-byte entries but at byte 20 with 4-byte ones, so a wrong
  // entry size shows here. Checking both red and blue also catches a swapped order.
  EXPECT_EQ(core.palette[5].rgbRed, picture.palette[5].r);
  EXPECT_EQ(core.palette[5].rgbBlue, picture.palette[5].b);
}

TEST(BmpLayout, ShortPaletteIsPaddedWithBlack) {
  Picture picture = indexed(20, 10, 8);
  picture.palette.resize(5);  // biClrUsed 5: fewer colours than 8 bits hold
  // Keeps each pixel within the five colours that remain.
  for (auto& index : picture.indices) index %= 5;
  MemorySource source(bmp_file(picture, {.bits = 8}), "test.bmp");
  auto reader = kvhost::BmpReader::open(source);
  // The reader's format has all 2^8 entries although the file has five: index 4 is the last stored
  // colour, 5 the first padded one and 255 the last.
  ASSERT_EQ(reader->format().palette.size(), 256u);
  EXPECT_EQ(reader->format().palette[4].rgbGreen, picture.palette[4].g);
  EXPECT_EQ(reader->format().palette[5].rgbGreen, 0);
  EXPECT_EQ(reader->format().palette[255].rgbRed, 0);
}

}  // namespace
}  // namespace hosttest
