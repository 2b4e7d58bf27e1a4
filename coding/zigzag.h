// The zigzag sequence of T.81 Figure A.6, both ways round.
#pragma once

#include <cstdint>

// Row-major index of each position of the zigzag sequence.
inline constexpr uint8_t zigzag_order[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Zigzag position of each row-major index.
inline constexpr auto zigzag_position = [] {
  struct Positions {
    uint8_t of[64];
  } p{};
  for (int i = 0; i < 64; ++i) p.of[zigzag_order[i]] = static_cast<uint8_t>(i);
  return p;
}();
