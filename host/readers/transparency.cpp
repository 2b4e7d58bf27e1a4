/*
 * Parses and names background colours and blends palette entries onto one. background_name writes
 * what parse_background accepts, so a name can be read back to the same colour. flatten_palette
 * changes the palette in place and reports whether it met an entry that was not opaque.
 */
#include "host/readers/transparency.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kvhost {

std::optional<Background> parse_background(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "white") return Background{255, 255, 255};
  if (lower == "black") return Background{0, 0, 0};
  // The length is tested first, so lower[0] exists and the three substr calls below stay inside
  // the text. With the digits checked too, std::stoul has no reason to throw: "#ff8000" gives 255,
  // 128, 0.
  if (lower.size() != 7 || lower[0] != '#' ||
      !std::all_of(lower.begin() + 1, lower.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
    return std::nullopt;
  }
  const auto byte = [&lower](size_t at) { return static_cast<uint8_t>(std::stoul(lower.substr(at, 2), nullptr, 16)); };
  return Background{byte(1), byte(3), byte(5)};
}

std::string background_name(const Background& background) {
  if (background.grey() && background.red == 255) return "white";
  if (background.grey() && background.red == 0) return "black";
  // Seven characters and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", background.red, background.green, background.blue);
  return text;
}

std::string flattened_note(const Background& background) {
  return "transparency flattened onto " + background_name(background);
}

bool flatten_palette(std::vector<RGBQUAD>& palette, const uint8_t* alpha, size_t alpha_count,
                     const Background& background) {
  bool any = false;
  for (size_t i = 0; i < palette.size() && i < alpha_count; ++i) {
    // Opaque entries keep their colour and do not count as transparency.
    if (alpha[i] == 255) continue;
    any = true;
    RGBQUAD& entry = palette[i];
    entry.rgbRed = over(entry.rgbRed, alpha[i], background.red);
    entry.rgbGreen = over(entry.rgbGreen, alpha[i], background.green);
    entry.rgbBlue = over(entry.rgbBlue, alpha[i], background.blue);
  }
  return any;
}

}  // namespace kvhost
