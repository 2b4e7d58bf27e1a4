/*
 * Turns rows of 16- or 32-bit pixels into 24-bit BGR. The constructor works out a shift and a
 * maximum for each mask once; convert_row then cuts each channel out of the pixel with them,
 * scales it to 0..255 and blends it with the background where alpha is below 255.
 */
#include "host/readers/bmp_bitfields.h"

#include "host/readers/input_error.h"

namespace kvhost {

BitfieldConverter::Channel BitfieldConverter::channel_of(uint32_t mask) {
  Channel c;
  c.mask = mask;
  // A zero mask has to leave here, since the loop below stops only at a set bit.
  if (mask == 0) return c;
  while (((c.mask >> c.shift) & 1u) == 0) ++c.shift;
  // For example, 0x03E0 gives shift 5 and maximum 31.
  c.maximum = uint64_t{c.mask >> c.shift};
  return c;
}

BitfieldConverter::BitfieldConverter(const std::array<uint32_t, 3>& rgb_masks, uint16_t bits, uint32_t alpha_mask,
                                     const Background& background)
    : alpha_(channel_of(alpha_mask)), background_(background), bytes_per_pixel_(bits / 8u) {
  // Such a file claims colour and holds none: better refused than black.
  if (rgb_masks[0] == 0 && rgb_masks[1] == 0 && rgb_masks[2] == 0) {
    throw InputError("the red, green and blue bit-field masks are all zero");
  }
  for (size_t i = 0; i < 3; ++i) channels_[i] = channel_of(rgb_masks[i]);
}

uint8_t BitfieldConverter::level(const Channel& channel, uint32_t pixel) const {
  // A zero mask has maximum 0, which would otherwise be the divisor below.
  if (channel.maximum == 0) return 0;
  // Held in 64 bits because a wide channel times 255 overflows 32.
  const uint64_t value = (pixel & channel.mask) >> channel.shift;
  // Scale to 0..255 with rounding, so that 5-bit 31 is 255 and 0 stays 0.
  return static_cast<uint8_t>((value * 255u + channel.maximum / 2) / channel.maximum);
}

bool BitfieldConverter::convert_row(const uint8_t* source, uint8_t* bgr, int32_t width) const {
  bool transparent = false;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = source + static_cast<size_t>(x) * bytes_per_pixel_;
    uint32_t pixel = uint32_t{p[0]} | uint32_t{p[1]} << 8;
    if (bytes_per_pixel_ == 4) pixel |= uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    uint8_t* out = bgr + static_cast<size_t>(x) * 3;
    // Channels are kept red first but written blue first, so the indices run backwards.
    out[0] = level(channels_[2], pixel);
    out[1] = level(channels_[1], pixel);
    out[2] = level(channels_[0], pixel);
    if (alpha_.mask == 0) continue;
    const uint8_t alpha = level(alpha_, pixel);
    if (alpha == 255) continue;
    transparent = true;
    out[0] = over(out[0], alpha, background_.blue);
    out[1] = over(out[1], alpha, background_.green);
    out[2] = over(out[2], alpha, background_.red);
  }
  return transparent;
}

}  // namespace kvhost
