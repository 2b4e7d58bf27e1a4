// The bitmaps that the Windows DLL and the native library must encode to the
// same bytes. Built with integer arithmetic only, so that both builds (and
// both C runtimes) make exactly the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_services.h"

namespace kvjf_win32 {

struct Sample {
  std::string name;
  std::vector<uint8_t> info;    // BITMAPINFOHEADER and its palette
  std::vector<uint8_t> pixels;  // bottom row first, rows padded to 4 bytes
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

std::vector<Sample> sample_set();

// Colour and grey bitmaps of every width from 1 to 67, each of an odd
// height, encoded in the precise arithmetic at every precise quality.
std::vector<Sample> width_set();

// The qualities every sample is encoded at.
inline constexpr int sample_qualities[] = {1, 50, 75, 100};
// The qualities of the precise arithmetic's encodes (the text "Q precise").
inline constexpr int precise_qualities[] = {1, 10, 25, 50, 75, 90, 95, 100};

// How a sample is handed over: rows per KVXDLwrite_block call, top first.
struct Split {
  const char* name;
  std::vector<uint32_t> blocks;
};
std::vector<Split> sample_splits(int32_t height);

}  // namespace kvjf_win32
