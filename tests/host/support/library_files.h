// Writers of the inputs xdlhost reads through libraries (TIFF with libtiff,
// GIF with giflib, JPEG with libjpeg-turbo, WebP with libwebp) and of the Netpbm forms beyond
// P5/P6. Each returns the whole file.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/host/support/image_files.h"
#include "tests/host/support/picture.h"

namespace hosttest {

// ASCII P2/P3 (grey from the indices, colour from the pixels), maxval 1..65535.
Bytes pnm_ascii_file(const Picture& picture, bool grey, uint32_t maxval = 255);
// PBM from a picture's indices, index 1 black: binary P4 or ASCII P1.
Bytes pbm_file(const Picture& picture, bool ascii);

enum class TiffKind {
  rgb,          // from the pixels
  rgb_alpha,    // the same with an opaque alpha sample
  grey,         // MINISBLACK: the indices are the samples (the picture's palette black to white)
  white_zero,   // MINISWHITE: the same, the picture's palette white to black
  palette,      // the indices with a colour map (above 8 bits: index i at i * 257, the rest black)
  cmyk,         // SEPARATED inks from the pixels: K the least of the three, C M Y the rest
};

struct TiffSpec {
  TiffKind kind = TiffKind::rgb;
  int bits = 8;                   // per sample: 1, 2, 4, 8 or 16
  uint16_t compression = 1;       // COMPRESSION_NONE; any that libtiff writes
  uint32_t rows_per_strip = 16;
  uint32_t tile_side = 0;         // nonzero: tiles of this size instead of strips
  bool separate_planes = false;
  bool ycbcr = false;             // with JPEG compression: YCbCr samples
  Bytes icc_profile = {};
  // Samples of any depth and format: each 0..255 level (grey: the index)
  // scaled to the sample's range, rounded; floats L/255 mapped onto
  // float_range. Without it, 1..8-bit samples are the levels or indices as
  // they are and 16-bit ones v * 257.
  bool scale_levels = false;
  uint16_t sample_format = 1;       // SAMPLEFORMAT_UINT, _INT or _IEEEFP
  double float_low = 0, float_high = 1;
  bool float_range_tags = false;    // write SMinSampleValue/SMaxSampleValue
  uint16_t predictor = 1;
  bool big_endian = false;
};

inline TiffSpec tiff_spec(TiffKind kind, int bits, uint16_t compression = 1) {
  TiffSpec spec;
  spec.kind = kind;
  spec.bits = bits;
  spec.compression = compression;
  return spec;
}

struct TiffPage {
  Picture picture;
  TiffSpec spec;
};
Bytes tiff_file(const std::vector<TiffPage>& pages);
// The first page as libtiff's own RGBA interface decodes it.
Picture tiff_rgba_picture(const Bytes& file);
inline Bytes tiff_file(const Picture& picture, const TiffSpec& spec) { return tiff_file({{picture, spec}}); }

struct GifSpec {
  bool interlaced = false;
  bool transparent = false;   // a graphic control block marking index 0
  int later_frames = 0;       // copies of the frame after the first
};
// From a palette picture of up to 256 colours.
Bytes gif_file(const Picture& picture, const GifSpec& spec);

struct JpegSpec {
  bool grey = false;
  bool progressive = false;
  bool arithmetic = false;  // arithmetic coding in place of Huffman's
  int quality = 95;
  Bytes icc_profile = {};
  Bytes exif = {};  // the TIFF structure, written after "Exif\0\0"
};
Bytes jpeg_file(const Picture& picture, const JpegSpec& spec);

struct WebpSpec {
  bool lossless = true;     // the pixels exactly; else lossy at quality 90
  bool alpha = false;       // an alpha ramp over the left half, the colour under it kept
  int later_frames = 0;     // an animation: frames of other pixels after the first
  Bytes icc_profile = {};   // ICCP chunk
  Bytes exif = {};          // EXIF chunk (the TIFF structure)
};
// From a picture's pixels, with libwebp's encoder and muxer.
Bytes webp_file(const Picture& picture, const WebpSpec& spec);
// CMYK samples (0 no ink, packed, top row first) as a JPEG: as Photoshop
// writes them (an Adobe marker, the samples inverted) in CMYK or YCCK, or
// as plain libjpeg does (no Adobe marker, the samples as they are).
enum class CmykJpeg { adobe_cmyk, adobe_ycck, plain_cmyk };
Bytes cmyk_jpeg_file(int width, int height, const std::vector<uint8_t>& cmyk, CmykJpeg kind, const Bytes& profile);

// A TIFF of the given samples, contiguous, in strips of 8 rows; with 16
// bits each sample v is written as v * 257.
struct RawTiff {
  uint16_t photometric;
  uint16_t samples;  // per pixel
  uint16_t bits;     // 8 or 16
  std::vector<uint8_t> data;
  Bytes icc_profile;
  uint16_t orientation = 1;
  Bytes xmp = {};   // XMLPACKET
  Bytes iptc = {};  // RICHTIFFIPTC
};
Bytes raw_tiff_file(int width, int height, const RawTiff& spec);

// A made-up profile of the given size: a plausible header, then a pattern.
Bytes fake_icc_profile(size_t size);

}  // namespace hosttest
