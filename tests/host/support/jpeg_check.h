// Reading the JPEG files xdlhost wrote, with libjpeg-turbo.
#pragma once

#include <string>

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

// The DQT segments of a JPEG stream, markers included, one after the other.
Bytes quantisation_segments(const Bytes& file);

}  // namespace hosttest
