// What the exports fuzzer checks of a finished stream: it decodes with
// libjpeg-turbo, as clean as the plug-in's streams always are, to the size
// and component count of the bitmap, and its luma is as close to the
// source's as the quantisation table the stream carries allows.
#pragma once

#include <cstdint>
#include <vector>

namespace kvfuzz {

// Sides libjpeg-turbo refuses to decode (it stops at 65500); the plug-in
// writes them, so for those only the markers and the frame header are read.
inline constexpr uint32_t decoder_max_side = 65500;

struct Expected {
  uint32_t width = 0;
  uint32_t height = 0;
  int components = 0;
  std::vector<double> luma;  // width * height, top row first
  // With 3 components: each chroma sample as the plug-in takes it, the mean
  // of the 2 x 2 pixels it covers (those inside the image), top row first,
  // (width + 1) / 2 a row.
  std::vector<double> cb, cr;
};

// Aborts with a message on any difference.
void check_stream(const std::vector<uint8_t>& jpeg, const Expected& expected);

}  // namespace kvfuzz
