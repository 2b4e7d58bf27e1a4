/*
 * Evaluates the 8x8 transform and its inverse directly as double sums, 64 products for each of 64
 * outputs, with no integer rounding on the way. Both directions read one cosine table, built on
 * first use. They apply the same factors and differ only in whether samples or coefficients are
 * summed.
 */
#include "tests/coding/reference_dct.h"

#include <cmath>
#include <numbers>

namespace coding_test {

namespace {

// basis[k][n] = C(k) cos((2n+1) k pi / 16) / 2, so that the 2-D transform is
// the product of two 1-D ones with the 1/4 split evenly.
struct Basis {
  double at[8][8];
  Basis() {
    for (int k = 0; k < 8; ++k) {
      // The smaller factor gives row 0 the same norm as the others: its entries are about 0.354,
      // so a block of constant 8 yields S(0,0) = 64 * 8 / 8 = 64.
      const double c = k == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
      for (int n = 0; n < 8; ++n)
        at[k][n] = c * std::cos((2 * n + 1) * k * std::numbers::pi / 16.0) / 2.0;
    }
  }
};

const Basis& basis() {
  static const Basis b;
  return b;
}

}  // namespace

Coefficients reference_fdct(const Samples& shifted) {
  const auto& b = basis().at;
  Coefficients out{};
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double sum = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) sum += b[v][y] * b[u][x] * shifted[y * 8 + x];
      out[v * 8 + u] = sum;
    }
  return out;
}

std::array<double, 64> reference_idct(const Coefficients& coefficients) {
  const auto& b = basis().at;
  std::array<double, 64> out{};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double sum = 0;
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) sum += b[v][y] * b[u][x] * coefficients[v * 8 + u];
      out[y * 8 + x] = sum;
    }
  return out;
}

}  // namespace coding_test
