// Reading the JPEG files xdlhost wrote, with libjpeg-turbo.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/host/support/image_files.h"
#include "tests/host/support/picture.h"

namespace hosttest {

struct DecodedJpeg {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes samples;  // top row first; grey or RGB
};

DecodedJpeg decode_jpeg(const Bytes& file);

// PSNR of the decoded image against the picture, over luma for a grey file.
double psnr(const Picture& picture, const DecodedJpeg& decoded);

// The ICC profile of a JPEG stream, put together from its APP2 segments;
// empty when it has none.
Bytes icc_profile_of(const Bytes& file);

// The markers of a stream's segments up to SOS, in order (0xE0 for APP0).
std::vector<uint8_t> segment_markers(const Bytes& file);

// Each segment up to SOS: its marker and what follows its length field.
std::vector<std::pair<uint8_t, Bytes>> segments_of(const Bytes& file);

// The payload of the first APP1 "Exif" segment after its 6-byte prefix.
Bytes exif_of(const Bytes& file);

// The DQT segments of a JPEG stream, markers included, one after the other.
Bytes quantisation_segments(const Bytes& file);

}  // namespace hosttest
