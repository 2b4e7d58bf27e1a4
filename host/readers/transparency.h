// Transparent pixels flattened onto a background colour: the plug-in takes
// no alpha, and the colour stored under a transparent pixel is whatever the
// program that wrote it left there (often black, or a key colour). Every
// reader flattens the same way: straight (unassociated) alpha blended in the
// stored values, rounded; premultiplied alpha has only the background added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_services.h"

namespace kvhost {

struct Background {
  uint8_t red = 255;
  uint8_t green = 255;
  uint8_t blue = 255;
  bool grey() const { return red == green && green == blue; }
};

// "white", "black" or "#rrggbb" (either case); nullopt for anything else.
std::optional<Background> parse_background(const std::string& text);

// "white", "black" or "#rrggbb", as the user would write it.
std::string background_name(const Background& background);

// What is said, once per file, when anything was transparent.
std::string flattened_note(const Background& background);

inline uint8_t over(uint8_t colour, uint8_t alpha, uint8_t background) {
  return static_cast<uint8_t>((colour * alpha + background * (255u - alpha) + 127u) / 255u);
}

inline uint8_t over_premultiplied(uint8_t colour, uint8_t alpha, uint8_t background) {
  const unsigned value = colour + (background * (255u - alpha) + 127u) / 255u;
  return static_cast<uint8_t>(value > 255 ? 255 : value);
}

// Palette entries flattened by their alpha (alpha[i] for entry i; entries
// beyond the alpha count are opaque). True when any entry was transparent.
bool flatten_palette(std::vector<RGBQUAD>& palette, const uint8_t* alpha, size_t alpha_count,
                     const Background& background);

}  // namespace kvhost
