// The 2-D DCT of T.81 A.3.3 and its inverse in double precision: the yardstick
// the integer transform is measured against, and a way to build sample blocks
// with chosen coefficients.
#pragma once

#include <array>
#include <cstdint>

namespace coding_test {

using Samples = std::array<int32_t, 64>;       // level-shifted, row-major
using Coefficients = std::array<double, 64>;   // entry v * 8 + u is S(v,u)

// S(v,u) = 1/4 C(u) C(v) sum over y, x of s(y,x) cos((2x+1)u pi/16) cos((2y+1)v pi/16).
Coefficients reference_fdct(const Samples& shifted);

// s(y,x) = 1/4 sum over v, u of C(u) C(v) S(v,u) cos((2x+1)u pi/16) cos((2y+1)v pi/16).
std::array<double, 64> reference_idct(const Coefficients& coefficients);

}  // namespace coding_test
