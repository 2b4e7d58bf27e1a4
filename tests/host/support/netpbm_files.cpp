/*
 * Builds ASCII PGM and PPM files and ASCII or binary PBM files from a Picture, as a text header
 * followed by the samples, and fills byte blocks that look like ICC profiles. The functions share
 * no state, and equal arguments give equal bytes.
 */
#include <string>

#include "tests/host/support/library_files.h"

namespace hosttest {

Bytes pnm_ascii_file(const Picture& p, bool grey, uint32_t maxval) {
  std::string text = std::string(grey ? "P2" : "P3") + "\n# made by a test\n" + std::to_string(p.width) + " " +
                     std::to_string(p.height) + "\n" + std::to_string(maxval) + "\n";
  auto sample = [&](uint8_t level) {
    // Scales 0..255 to 0..maxval, rounded to the nearest: level 128 at maxval 15 gives (1920 +
    // 127) / 255 = 8. 65535 is 255 * 257, so that case is exact.
    const uint32_t v = maxval == 65535 ? level * 257u : (level * maxval + 127) / 255;
    text += std::to_string(v);
    text += ' ';
  };
  const size_t per_row = static_cast<size_t>(p.width) * (grey ? 1 : 3);
  size_t count = 0;
  for (const uint8_t level : pnm_levels(p, grey)) {
    sample(level);
    if (++count % per_row == 0) text += '\n';
  }
  return Bytes(text.begin(), text.end());
}

Bytes pbm_file(const Picture& p, bool ascii) {
  const std::string header =
      std::string(ascii ? "P1" : "P4") + "\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
  Bytes file(header.begin(), header.end());
  for (int y = 0; y < p.height; ++y) {
    if (ascii) {
      // No whitespace between the bits, as P1 allows; lines of any length.
      for (int x = 0; x < p.width; ++x) file.push_back(p.index(x, y) != 0 ? '1' : '0');
      file.push_back('\n');
      continue;
    }
    Bytes row(static_cast<size_t>(p.width + 7) / 8, 0);
    // Pixels fill a byte from its top bit and the unused low bits stay 0: a width of 10 takes 2
    // bytes, with pixel 9 at bit 6 of the second.
    for (int x = 0; x < p.width; ++x) row[x / 8] |= static_cast<uint8_t>((p.index(x, y) != 0) << (7 - x % 8));
    file.insert(file.end(), row.begin(), row.end());
  }
  return file;
}

Bytes fake_icc_profile(size_t size) {
  Bytes profile(size);
  // i * 7 alone would repeat after 256 bytes; the slow second term shifts it, so byte 256 is 1
  // where byte 0 is 0.
  for (size_t i = 0; i < size; ++i) profile[i] = static_cast<uint8_t>(i * 7 + i / 251);
  // Size, then "acsp" at 36 and a version, so that readers that glance at
  // the header take it.
  for (int k = 0; k < 4 && size >= 132; ++k) profile[k] = static_cast<uint8_t>(size >> (24 - 8 * k));
  if (size >= 132) {
    profile[8] = 2;
    profile[9] = 0x10;
    const char* fields = "mntrRGB XYZ ";
    for (int k = 0; k < 12; ++k) profile[12 + k] = static_cast<uint8_t>(fields[k]);
    const char* signature = "acsp";
    for (int k = 0; k < 4; ++k) profile[36 + k] = static_cast<uint8_t>(signature[k]);
    // Perceptual intent, the D50 illuminant, no tags: what libpng checks.
    static constexpr uint8_t intent_and_d50[16] = {0, 0, 0, 0, 0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    for (int k = 0; k < 16; ++k) profile[64 + k] = intent_and_d50[k];
    for (int k = 0; k < 4; ++k) profile[128 + k] = 0;
  }
  return profile;
}

}  // namespace hosttest
