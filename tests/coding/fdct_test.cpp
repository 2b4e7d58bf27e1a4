// load_block and fdct_8x8: blocks whose coefficients are known exactly, and
// random blocks measured against the double-precision DCT of T.81 A.3.3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "coding/fdct.h"
#include "tests/coding/reference_dct.h"

namespace coding_test {
namespace {

using SampleAt = std::function<uint8_t(int row, int col)>;

std::array<uint8_t, 64> samples_of(const SampleAt& sample_at) {
  std::array<uint8_t, 64> s{};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) s[r * 8 + c] = sample_at(r, c);
  return s;
}

// The block path as the strip walk runs it: load with the level shift, transform.
Samples transformed(const std::array<uint8_t, 64>& samples) {
  Samples block{};
  load_block(samples.data(), block.data(), 8);
  fdct_8x8(block.data());
  return block;
}

struct KnownBlock {
  const char* name;
  SampleAt sample_at;
  std::vector<std::pair<int, int32_t>> nonzero;  // (v * 8 + u, S(v,u)); all others 0
};

TEST(Fdct, BlocksWithKnownCoefficients) {
  const uint8_t alternating[8] = {255, 0, 0, 255, 255, 0, 0, 255};
  const std::vector<std::pair<int, int32_t>> half_steps = {
      {0, -4}, {1, 924}, {3, -324}, {5, 217}, {7, -184}};
  std::vector<std::pair<int, int32_t>> half_steps_down;
  for (auto [u, value] : half_steps) half_steps_down.push_back({u * 8, value});

  const KnownBlock cases[] = {
      {"all 255", [](int, int) { return uint8_t{255}; }, {{0, 1016}}},
      {"all 0", [](int, int) { return uint8_t{0}; }, {{0, -1024}}},
      {"all 128", [](int, int) { return uint8_t{128}; }, {}},
      {"left half 255", [](int, int c) { return uint8_t(c < 4 ? 255 : 0); }, half_steps},
      {"top half 255", [](int r, int) { return uint8_t(r < 4 ? 255 : 0); }, half_steps_down},
      {"ramp 32 x column",
       [](int, int c) { return uint8_t(32 * c); },
       {{0, -128}, {1, -583}, {3, -61}, {5, -18}, {7, -5}}},
      {"255 0 0 255 255 0 0 255 rows",
       [&](int, int c) { return alternating[c]; },
       {{0, -4}, {4, 1020}}},
  };
  for (const KnownBlock& k : cases) {
    SCOPED_TRACE(k.name);
    Samples expected{};
    for (auto [index, value] : k.nonzero) expected[index] = value;
    EXPECT_EQ(transformed(samples_of(k.sample_at)), expected);
  }
}

// The corner impulse is not symmetric in the integer transform: rows are
// rounded first, so S(0,5) and S(5,0) come out 13 and 12. Columns first would
// swap them.
TEST(Fdct, CornerImpulseShowsRowsBeforeColumns) {
  const Samples block =
      transformed(samples_of([](int r, int c) { return uint8_t(r == 0 && c == 0 ? 255 : 128); }));
  const int32_t row0[8] = {16, 22, 21, 19, 16, 13, 9, 4};
  const int32_t column0[8] = {16, 22, 21, 19, 16, 12, 9, 4};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(block[k], row0[k]) << "S(0," << k << ")";
    EXPECT_EQ(block[k * 8], column0[k]) << "S(" << k << ",0)";
  }
}

TEST(LoadBlock, ShiftsByteRowsAPitchApart) {
  uint8_t buffer[256];
  for (int i = 0; i < 256; ++i) buffer[i] = static_cast<uint8_t>(i);

  Samples block{};
  load_block(buffer, block.data(), 16);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(block[c], -128 + c);
    EXPECT_EQ(block[8 + c], -112 + c);
  }
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(block[r * 8 + c], r * 16 + c - 128);

  // Bytes above 127 are samples above the level, not negative bytes.
  load_block(buffer + 128, block.data(), 16);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(block[r * 8 + c], r * 16 + c);
}

// Largest |integer - exact| over every coefficient of count blocks.
double largest_deviation(int count, const std::function<std::array<uint8_t, 64>()>& next_block) {
  double largest = 0;
  for (int n = 0; n < count; ++n) {
    const std::array<uint8_t, 64> samples = next_block();
    Samples shifted{};
    for (int i = 0; i < 64; ++i) shifted[i] = samples[i] - 128;
    const Coefficients exact = reference_fdct(shifted);
    const Samples integer = transformed(samples);
    for (int i = 0; i < 64; ++i) largest = std::max(largest, std::abs(integer[i] - exact[i]));
  }
  return largest;
}

// Within one of the exact transform everywhere: a wrong constant, a wrong
// descaling or a swapped output shows up far beyond that on random input.
TEST(Fdct, StaysWithinOneOfTheExactTransform) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> coin(0, 1);
  std::uniform_real_distribution<double> amplitude(-300.0, 300.0);

  const auto noise = [&] {
    std::array<uint8_t, 64> s{};
    for (auto& v : s) v = static_cast<uint8_t>(byte(rng));
    return s;
  };
  // Only the extremes: the largest AC magnitudes and intermediate values.
  const auto black_and_white = [&] {
    std::array<uint8_t, 64> s{};
    for (auto& v : s) v = coin(rng) ? 255 : 0;
    return s;
  };
  // A few low frequencies, as photographs mostly are.
  const auto smooth = [&] {
    Coefficients c{};
    c[0] = amplitude(rng) * 2;
    for (int i : {1, 2, 8, 9, 16}) c[i] = amplitude(rng) / 2;
    const auto values = reference_idct(c);
    std::array<uint8_t, 64> s{};
    for (int i = 0; i < 64; ++i)
      s[i] = static_cast<uint8_t>(std::clamp(std::lround(values[i] + 128), 0L, 255L));
    return s;
  };

  const std::pair<const char*, std::function<std::array<uint8_t, 64>()>> families[] = {
      {"noise", noise}, {"black_and_white", black_and_white}, {"smooth", smooth}};
  for (const auto& [name, next_block] : families) {
    const double largest = largest_deviation(20000, next_block);
    RecordProperty(std::string("largest_deviation_") + name, std::to_string(largest));
    EXPECT_LE(largest, 1.0) << name;
  }
}

}  // namespace
}  // namespace coding_test
