// 16- and 32-bit BMP pixels, described by a red, a green and a blue mask
// (and perhaps an alpha one), turned into the 24-bit BGR rows the plug-in
// takes, alpha flattened onto the background.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/readers/transparency.h"

namespace kvhost {

class BitfieldConverter {
 public:
  // Masks must be contiguous (checked by the header reader); a zero mask
  // gives a channel of 0. Throws InputError when all three are zero.
  BitfieldConverter(const std::array<uint32_t, 3>& rgb_masks, uint16_t bits, uint32_t alpha_mask = 0,
                    const Background& background = {});
  // True when a pixel of the row was not opaque.
  bool convert_row(const uint8_t* source, uint8_t* bgr, int32_t width) const;

 private:
  struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint64_t maximum = 0;  // the largest value the channel can hold
  };
  uint8_t level(const Channel& channel, uint32_t pixel) const;

  static Channel channel_of(uint32_t mask);

  std::array<Channel, 3> channels_;  // red, green, blue
  Channel alpha_;                    // mask 0: none
  Background background_;
  uint32_t bytes_per_pixel_;
};

}  // namespace kvhost
