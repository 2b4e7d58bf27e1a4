// Writes one small file of every input kind the image libraries read (TIFF
// in its layouts and codecs, GIF, JPEG, PNG and WebP with metadata) and the Netpbm
// forms beyond P5/P6, so that xdlhost.exe can be held against the native
// xdlhost on them. Each name has its own stem, for batches.
//
//   kvjf_library_samples DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/host/support/library_files.h"

using namespace hosttest;

namespace {

// Takes its argument by value, so the caller's spec stays as it was. TIFF wants tile sides in
// multiples of 16; at 203x117, tiles of 32 make a grid of 7 by 4 whose right and bottom tiles are
// only partly covered by the picture.
TiffSpec tiled(TiffSpec spec) {
  spec.tile_side = 32;
  return spec;
}

// Inks from the picture: the complement, black where all three are high.
std::vector<uint8_t> inks_of(const Picture& picture) {
  // Four bytes a pixel, in the order cyan, magenta, yellow, black, which is what the CMYK entries
  // in main pass on as samples.
  std::vector<uint8_t> cmyk;
  for (const Rgb& c : picture.pixels) {
    // Black takes half of the smallest complement, so the subtractions below cannot go under zero.
    // For r, g, b of 55, 155, 205 the complements are 200, 100, 50; k is 25 and the inks are 175,
    // 75, 25, 25.
    const uint8_t k = static_cast<uint8_t>(std::min({255 - c.r, 255 - c.g, 255 - c.b}) / 2);
    cmyk.insert(cmyk.end(), {static_cast<uint8_t>(255 - c.r - k), static_cast<uint8_t>(255 - c.g - k),
                             static_cast<uint8_t>(255 - c.b - k), k});
  }
  return cmyk;
}

// A real press profile where the machine has one (Ghostscript's, from
// libgs-common), else none: the conversion through the built-in one.
Bytes press_profile() {
  // The two samples that embed this profile can therefore differ between machines. Programs to be
  // compared should read files from the same run.
  const std::filesystem::path path = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  return std::filesystem::exists(path) ? read_file(path) : Bytes{};
}

// Lab samples in TIFF's form from the picture's levels: L from the green,
// a and b signed from red and blue about their middle.
std::vector<uint8_t> lab_of(const Picture& picture) {
  std::vector<uint8_t> lab;
  for (const Rgb& c : picture.pixels) {
    // a and b are signed bytes in two's complement. Halving keeps them between -64 and 63: red 255
    // gives 63, red 0 gives -64, stored as 192.
    lab.insert(lab.end(), {c.g, static_cast<uint8_t>((c.r - 128) / 2), static_cast<uint8_t>((c.b - 128) / 2)});
  }
  return lab;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // Both sides are odd, so rows of small samples end inside a byte: 203 one-bit pixels take 25
  // bytes and 3 bits. Interlacing, tiling and chroma subsampling meet incomplete blocks too.
  const int w = 203, h = 117;
  const Picture colour = photo(w, h), grey = grey_photo(w, h), text = bilevel(w, h);
  // The third argument is the number of TIFF's Compression tag. Below, 8 is deflate, 32773
  // PackBits, and 3 and 4 are the CCITT fax codings, which exist for one-bit images only.
  TiffSpec ycbcr = tiff_spec(TiffKind::rgb, 8, 7);  // COMPRESSION_JPEG
  ycbcr.ycbcr = true;
  TiffSpec separate = tiff_spec(TiffKind::rgb, 8, 5);  // COMPRESSION_LZW
  separate.separate_planes = true;
  // Every file is built in memory here before the loop at the end writes the first one. Lambdas
  // called on the spot serve entries whose spec needs several fields set. The numbers opening each
  // raw_tiff_file list are the photometric interpretation, the samples per pixel and the bits per
  // sample: 5, 4, 8 is CMYK in bytes.
  const std::vector<std::pair<std::string, Bytes>> samples = {
      {"tiff-rgb.tif", tiff_file(colour, tiff_spec(TiffKind::rgb, 8))},
      {"tiff-rgb-lzw.tif", tiff_file(colour, tiff_spec(TiffKind::rgb, 8, 5))},
      {"tiff-rgb-deflate-tiled.tif", tiff_file(colour, tiled(tiff_spec(TiffKind::rgb, 8, 8)))},
      {"tiff-rgb16.tif", tiff_file(colour, tiff_spec(TiffKind::rgb, 16))},
      {"tiff-rgba.tif", tiff_file(colour, tiff_spec(TiffKind::rgb_alpha, 8))},
      {"tiff-rgb-planes.tif", tiff_file(colour, separate)},
      {"tiff-ycbcr-jpeg.tif", tiff_file(colour, ycbcr)},
      {"tiff-grey-packbits.tif", tiff_file(grey, tiff_spec(TiffKind::grey, 8, 32773))},
      {"tiff-grey16.tif", tiff_file(grey, tiff_spec(TiffKind::grey, 16))},
      {"tiff-grey4.tif", tiff_file(grey_levels(w, h, 4), tiff_spec(TiffKind::grey, 4))},
      {"tiff-palette8.tif", tiff_file(indexed(w, h, 8), tiff_spec(TiffKind::palette, 8))},
      {"tiff-palette4-tiled.tif", tiff_file(indexed(w, h, 4), tiled(tiff_spec(TiffKind::palette, 4)))},
      {"tiff-palette2.tif", tiff_file(indexed(w, h, 2), tiff_spec(TiffKind::palette, 2))},
      {"tiff-bilevel-g3.tif", tiff_file(text, tiff_spec(TiffKind::white_zero, 1, 3))},
      {"tiff-bilevel-g4.tif", tiff_file(text, tiff_spec(TiffKind::white_zero, 1, 4))},
      {"tiff-icc.tif", [&] {
         TiffSpec spec;
         // Longer than 65535 bytes, so a reader that keeps the profile's length in 16 bits would
         // lose part of it.
         spec.icc_profile = fake_icc_profile(70000);
         return tiff_file(colour, spec);
       }()},
      {"tiff-float32.tif", [&] {
         TiffSpec spec = tiff_spec(TiffKind::grey, 32);
         spec.scale_levels = true;
         // Needed because TIFF's default format is unsigned integer, and readers would take the 32
         // bits of each float for a whole number.
         spec.sample_format = 3;  // SAMPLEFORMAT_IEEEFP
         return tiff_file(grey, spec);
       }()},
      {"tiff-rgb12-planes-tiled.tif", [&] {
         // Two 12-bit samples share three bytes, so a tile row of 32 takes 48. With separate
         // planes each channel has its own tiles: 3 times 28, or 84.
         TiffSpec spec = tiled(tiff_spec(TiffKind::rgb, 12));
         spec.scale_levels = true;
         spec.separate_planes = true;
         return tiff_file(colour, spec);
       }()},
      {"tiff-int16-big-endian.tif", [&] {
         TiffSpec spec = tiff_spec(TiffKind::grey, 16);
         spec.scale_levels = true;
         spec.sample_format = 2;  // SAMPLEFORMAT_INT
         // Readers on a little-endian machine have to swap each sample's bytes before they
         // interpret its sign.
         spec.big_endian = true;
         return tiff_file(grey, spec);
       }()},
      {"tiff-cmyk12-planes.tif", [&] {
         // Without tiles a plane's row is 203 samples of 12 bits, or 304 and a half bytes. TIFF
         // rows start on a byte boundary, so half a byte is padding.
         TiffSpec spec = tiff_spec(TiffKind::cmyk, 12);
         spec.scale_levels = true;
         spec.separate_planes = true;
         return tiff_file(colour, spec);
       }()},
      {"tiff-palette16.tif", tiff_file(indexed(w, h, 8), tiff_spec(TiffKind::palette, 16))},
      {"gif.gif", gif_file(indexed(w, h, 8), {})},
      {"gif-interlaced.gif", gif_file(indexed(w, h, 8), {.interlaced = true})},
      {"gif-animated.gif", gif_file(indexed(w, h, 4), {.transparent = true, .later_frames = 2})},
      {"jpeg-colour.jpg", jpeg_file(colour, {})},
      {"jpeg-grey.jpg", jpeg_file(grey, {.grey = true})},
      {"jpeg-progressive.jpg", jpeg_file(colour, {.progressive = true})},
      {"jpeg-metadata.jpg", jpeg_file(colour, {.icc_profile = fake_icc_profile(3000), .exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}})},
      {"png-metadata.png", png_file(colour, {.icc_profile = fake_icc_profile(3000), .exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}})},
      {"png-alpha16.png", png_file(colour, {PngKind::rgb_alpha, 16})},
      {"png-palette.png", png_file(indexed(w, h, 8), {PngKind::palette})},
      {"png-grey-interlaced.png", png_file(grey, {PngKind::grey, 8, true})},
      {"webp-lossless-alpha.webp", webp_file(colour, {.alpha = true})},
      {"webp-lossy-metadata.webp",
       webp_file(colour, {.lossless = false, .icc_profile = fake_icc_profile(3000), .exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}})},
      {"webp-animated.webp", webp_file(colour, {.later_frames = 2})},
      {"jpeg-cmyk-profile.jpg", cmyk_jpeg_file(w, h, inks_of(colour), CmykJpeg::adobe_cmyk, press_profile())},
      {"jpeg-ycck.jpg", cmyk_jpeg_file(w, h, inks_of(colour), CmykJpeg::adobe_ycck, {})},
      {"tiff-cmyk-profile.tif", raw_tiff_file(w, h, {5, 4, 8, inks_of(colour), press_profile()})},  // SEPARATED
      {"tiff-cmyk16.tif", raw_tiff_file(w, h, {5, 4, 16, inks_of(colour), {}})},
      {"tiff-lab.tif", raw_tiff_file(w, h, {8, 3, 8, lab_of(colour), {}})},  // CIELAB
      {"png-alpha.png", png_file(colour, {PngKind::rgb_alpha})},
      {"png-grey-alpha-interlaced.png", png_file(grey, {PngKind::grey_alpha, 8, true})},
      {"pbm-binary.pbm", pbm_file(text, false)},
      {"pbm-ascii.pbm", pbm_file(text, true)},
      {"pgm-ascii.pgm", pnm_ascii_file(grey, true, 1000)},
      {"ppm-ascii.ppm", pnm_ascii_file(colour, false)},
  };
  // Names are used as they stand, so two equal ones would leave a single file.
  for (const auto& [name, bytes] : samples) write_file(dir / name, bytes);
  return 0;
}
