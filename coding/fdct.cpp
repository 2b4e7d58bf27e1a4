// Level shift and the integer forward DCT: the flow graph of Loeffler,
// Ligtenberg and Moschytz with twelve constants in 13-bit fixed point, rows
// first, then columns.
#include "coding/fdct.h"

namespace {

// The real constants times 2^13, rounded.
constexpr int32_t fix_0_298631336 = 2446;
constexpr int32_t fix_0_390180644 = 3196;
constexpr int32_t fix_0_541196100 = 4433;
constexpr int32_t fix_0_765366865 = 6270;
constexpr int32_t fix_0_899976223 = 7373;
constexpr int32_t fix_1_175875602 = 9633;
constexpr int32_t fix_1_501321110 = 12299;
constexpr int32_t fix_1_847759065 = 15137;
constexpr int32_t fix_1_961570560 = 16069;
constexpr int32_t fix_2_053119869 = 16819;
constexpr int32_t fix_2_562915447 = 20995;
constexpr int32_t fix_3_072711026 = 25172;

// How one pass rounds its outputs away: out0 and out4 by plain_shift, the
// others (which carry the 2^13 of the constants) by product_shift. A
// negative shift scales up instead, keeping that many fraction bits.
struct Descale {
  int plain_shift;
  int product_shift;
};
// The classic scaling: no fraction bits between the passes, the output at
// the true scale of the coefficients.
constexpr Descale row_pass{0, 13};
constexpr Descale column_pass{3, 16};
// The precise scaling: two fraction bits between the passes, the output
// eight times the true coefficients (the quantiser divides by 8q).
constexpr Descale precise_row_pass{-2, 11};
constexpr Descale precise_column_pass{2, 15};

constexpr int32_t descale(int32_t value, int shift) {
  if (shift < 0) return value * (int32_t{1} << -shift);
  return shift == 0 ? value : (value + (int32_t{1} << (shift - 1))) >> shift;
}

// One 8-point transform of p[0], p[step], ..., p[7 * step], in place.
void transform8(int32_t* p, int step, Descale d) {
  const int32_t x0 = p[0], x1 = p[step], x2 = p[2 * step], x3 = p[3 * step];
  const int32_t x4 = p[4 * step], x5 = p[5 * step], x6 = p[6 * step], x7 = p[7 * step];

  const int32_t s0 = x0 + x7, d0 = x0 - x7;
  const int32_t s1 = x1 + x6, d1 = x1 - x6;
  const int32_t s2 = x2 + x5, d2 = x2 - x5;
  const int32_t s3 = x3 + x4, d3 = x3 - x4;

  // Even part.
  const int32_t e0 = s0 + s3, e3 = s0 - s3;
  const int32_t e1 = s1 + s2, e2 = s1 - s2;
  p[0] = descale(e0 + e1, d.plain_shift);
  p[4 * step] = descale(e0 - e1, d.plain_shift);
  const int32_t r = (e2 + e3) * fix_0_541196100;
  p[2 * step] = descale(r + e3 * fix_0_765366865, d.product_shift);
  p[6 * step] = descale(r - e2 * fix_1_847759065, d.product_shift);

  // Odd part.
  const int32_t z5 = (d0 + d1 + d2 + d3) * fix_1_175875602;
  const int32_t z1 = (d3 + d0) * -fix_0_899976223;
  const int32_t z2 = (d2 + d1) * -fix_2_562915447;
  const int32_t z3 = (d3 + d1) * -fix_1_961570560 + z5;
  const int32_t z4 = (d2 + d0) * -fix_0_390180644 + z5;
  p[7 * step] = descale(d3 * fix_0_298631336 + z1 + z3, d.product_shift);
  p[5 * step] = descale(d2 * fix_2_053119869 + z2 + z4, d.product_shift);
  p[3 * step] = descale(d1 * fix_3_072711026 + z2 + z3, d.product_shift);
  p[1 * step] = descale(d0 * fix_1_501321110 + z1 + z4, d.product_shift);
}

}  // namespace

void load_block(const uint8_t* source, int32_t* block, int32_t pitch) {
  for (int r = 0; r < 8; ++r) {
    const uint8_t* row = source + static_cast<ptrdiff_t>(r) * pitch;
    for (int c = 0; c < 8; ++c) block[r * 8 + c] = int32_t{row[c]} - 128;
  }
}

void fdct_8x8(int32_t* block) {
  for (int r = 0; r < 8; ++r) transform8(block + r * 8, 1, row_pass);
  for (int c = 0; c < 8; ++c) transform8(block + c, 8, column_pass);
}

void fdct_8x8_precise(int32_t* block) {
  for (int r = 0; r < 8; ++r) transform8(block + r * 8, 1, precise_row_pass);
  for (int c = 0; c < 8; ++c) transform8(block + c, 8, precise_column_pass);
}
