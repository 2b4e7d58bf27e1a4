// The pictures and cases of the extra-rows tests.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/bitmap.h"

namespace intake_test {

using testhost::TestBitmap;
using testhost::grey_palette;
using testhost::make_bgr;
using testhost::make_indexed;
using testhost::photo_like;

struct ExtraRowsCase {
  const char* name;
  uint16_t bits;
  int32_t height;
};

// photo_like gets 21 rows whatever the height, so pictures of different heights share their rows
// from the top.
inline TestBitmap picture(uint16_t bits, int32_t height) {
  auto colour = [](int32_t x, int32_t y) { return photo_like(x, y, 30, 21); };
  if (bits == 24) return make_bgr(30, height, colour);
  return make_indexed(30, height, bits, grey_palette(bits), [&](int32_t x, int32_t y) {
    // Keeps the top bits of the green level as the palette index: green 200 stays 200 at 8 bits
    // and becomes 12 at 4 bits.
    return (colour(x, y).g >> (8 - bits)) & ((1 << bits) - 1);
  });
}

inline auto extra_rows_cases() {
  // Colour strips are 16 rows and grey ones 8, so 21 colour rows leave 5 over and 16 leave none.
  return testing::Values(ExtraRowsCase{"colour_partial_strip", 24, 21}, ExtraRowsCase{"colour_whole_strips", 24, 16},
                         ExtraRowsCase{"grey_partial_strip", 8, 5}, ExtraRowsCase{"grey_whole_strips", 4, 16});
}

inline std::string extra_rows_name(const testing::TestParamInfo<ExtraRowsCase>& test) { return test.param.name; }

}  // namespace intake_test
