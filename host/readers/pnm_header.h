// The header of a Netpbm file (P1..P6): its kind, size and maxval, and where
// the samples start. Shared by the binary and the ASCII readers.
#pragma once

#include <cstdint>

#include "host/readers/byte_source.h"

namespace kvhost {

struct PnmHeader {
  char kind = '6';         // '1'..'6'
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maxval = 1;     // 1 for bitmaps (P1, P4), which have none
  uint64_t data_offset = 0;

  bool ascii() const { return kind >= '1' && kind <= '3'; }
  bool bitmap() const { return kind == '1' || kind == '4'; }
  uint32_t channels() const { return kind == '3' || kind == '6' ? 3 : 1; }
};

// Throws InputError, also for sizes outside 1..65535 and maxval outside
// 1..65535.
PnmHeader read_pnm_header(ByteSource& source);

// A sample of 0..maxval as 0..255, rounded; values above maxval (damage)
// are clamped rather than wrapped.
inline uint8_t scale_pnm_sample(uint32_t value, uint32_t maxval) {
  if (value >= maxval) return 255;
  return static_cast<uint8_t>((value * 255u + maxval / 2) / maxval);
}

}  // namespace kvhost
