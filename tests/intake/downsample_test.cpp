// downsample_2x2: 16 plane rows into 8 chroma rows, truncating averages, the
// last column of an odd width, and the last row of an odd image height.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "intake/strip.h"

namespace {

constexpr uint8_t untouched = 0xEE;

struct Planes {
  int32_t width;
  std::vector<uint8_t> source;  // 16 rows of width samples
  int32_t pitch;
  std::vector<uint8_t> destination;

  explicit Planes(int32_t w, int32_t destination_pitch)
      : width(w), source(static_cast<size_t>(16 * w)), pitch(destination_pitch),
        destination(static_cast<size_t>(8 * destination_pitch), untouched) {}
  uint8_t& at(int32_t row, int32_t column) { return source[static_cast<size_t>(row * width + column)]; }
  uint8_t out(int32_t row, int32_t column) const {
    return destination[static_cast<size_t>(row * pitch + column)];
  }
  void run(int32_t image_rows) {
    downsample_2x2(source.data(), destination.data(), width, pitch, image_rows);
  }
};

TEST(Downsample, AveragesTruncate) {
  struct Quad {
    uint8_t a, b, c, d, average;
  };
  const Quad quads[] = {{1, 1, 1, 2, 1}, {1, 2, 2, 2, 1}, {255, 255, 255, 254, 254}, {0, 0, 0, 3, 0}};
  for (const Quad& q : quads) {
    Planes p(2, 1);
    p.at(0, 0) = q.a, p.at(0, 1) = q.b, p.at(1, 0) = q.c, p.at(1, 1) = q.d;
    p.run(16);
    EXPECT_EQ(p.out(0, 0), q.average) << int{q.a} << " " << int{q.b} << " " << int{q.c} << " " << int{q.d};
  }
}

TEST(Downsample, LastColumnOfOddWidthAveragesTwoRows) {
  Planes p(3, 2);
  const uint8_t upper[] = {10, 20, 30}, lower[] = {50, 60, 71};
  for (int32_t j = 0; j < 3; ++j) p.at(0, j) = upper[j], p.at(1, j) = lower[j];
  p.run(16);
  EXPECT_EQ(p.out(0, 0), (10 + 20 + 50 + 60) / 4);
  EXPECT_EQ(p.out(0, 1), (30 + 71) / 2);
}

TEST(Downsample, LastRowOfOddHeightAveragesItselfAlone) {
  Planes p(3, 2);
  for (int32_t r = 0; r < 16; ++r)
    for (int32_t j = 0; j < 3; ++j) p.at(r, j) = static_cast<uint8_t>(200 - 10 * r + j);
  p.at(4, 0) = 100, p.at(4, 1) = 51, p.at(4, 2) = 7;  // image row 4 of 5
  p.run(5);
  EXPECT_EQ(p.out(2, 0), (100 + 51) / 2);
  EXPECT_EQ(p.out(2, 1), 7);
  // Rows above it, and the stale rows below, follow the four-sample rule.
  EXPECT_EQ(p.out(1, 0), (p.at(2, 0) + p.at(2, 1) + p.at(3, 0) + p.at(3, 1)) / 4);
  EXPECT_EQ(p.out(3, 0), (p.at(6, 0) + p.at(6, 1) + p.at(7, 0) + p.at(7, 1)) / 4);
  EXPECT_EQ(p.out(3, 1), (p.at(6, 2) + p.at(7, 2)) / 2);
}

// Every sample against the rule written out independently, for every width
// up to two blocks of columns and every number of image rows in a strip.
TEST(Downsample, MatchesTheRuleForEveryWidthAndRowCount) {
  std::mt19937 rng(7);
  for (int32_t width = 1; width <= 17; ++width) {
    const int32_t half = (width + 1) / 2;
    for (int32_t image_rows = 1; image_rows <= 16; ++image_rows) {
      Planes p(width, half + 3);
      for (auto& s : p.source) s = static_cast<uint8_t>(rng());
      p.run(image_rows);
      for (int32_t r = 0; r < 8; ++r) {
        const bool alone = 2 * r + 1 == image_rows;  // lower row below the image, upper row in it
        for (int32_t c = 0; c < p.pitch; ++c) {
          int expected = untouched;
          if (c < half) {
            const int32_t j = 2 * c;
            const int a = p.at(2 * r, j), b = j + 1 < width ? p.at(2 * r, j + 1) : -1;
            const int d = p.at(2 * r + 1, j), e = j + 1 < width ? p.at(2 * r + 1, j + 1) : -1;
            if (alone) expected = b < 0 ? a : (a + b) / 2;
            else expected = b < 0 ? (a + d) / 2 : (a + b + d + e) / 4;
          }
          ASSERT_EQ(p.out(r, c), expected)
              << "width " << width << " image_rows " << image_rows << " row " << r << " column " << c;
        }
      }
    }
  }
}

// Images of even height never meet a lone row: a partial strip of an even
// number of rows subsamples exactly as a full one.
TEST(Downsample, EvenRowCountsGiveTheFullStripResult) {
  std::mt19937 rng(11);
  Planes full(9, 5);
  for (auto& s : full.source) s = static_cast<uint8_t>(rng());
  full.run(16);
  for (int32_t image_rows = 2; image_rows < 16; image_rows += 2) {
    Planes partial = full;
    std::fill(partial.destination.begin(), partial.destination.end(), untouched);
    partial.run(image_rows);
    EXPECT_EQ(partial.destination, full.destination) << image_rows;
  }
}

}  // namespace
