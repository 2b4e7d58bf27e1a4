// The pictures of the strip-write tests: one grey strip height, one colour.
#pragma once

#include "tests/support/bitmap.h"

namespace stream_test {

inline testhost::TestBitmap strip_picture_grey() {
  return testhost::make_indexed(16, 24, 8, testhost::grey_palette(8),
                                [](int32_t x, int32_t y) { return 60 + 4 * x + 3 * y; });
}

inline testhost::TestBitmap strip_picture_colour() {
  return testhost::make_bgr(32, 40, [](int32_t x, int32_t y) { return testhost::photo_like(x, y, 32, 40); });
}

}  // namespace stream_test
