// The reciprocal quantiser against quantize(): every coefficient of the
// reachable range and beyond with every table entry, and the real tables of
// every quality position by position.
#include <gtest/gtest.h>

#include <memory>

#include "coding/fdct_sse2.h"
#include "coding/quantize.h"
#include "coding/zigzag.h"
#include "coding/quantize_fast.h"
#include "job/jpgstate.h"
#include "stream/header.h"
#include "tests/support/random.h"

namespace {

// Coefficients of 8-bit samples lie within -1024..1024; the reciprocal holds
// for every numerator |c| + q / 2 below 2048, which this range keeps to.
constexpr int32_t widest = 1920;

TEST(QuantizeFast, EveryCoefficientWithEveryTableEntry) {
  for (uint32_t q = 1; q <= 255; ++q) {
    uint8_t table[64];
    for (uint8_t& entry : table) entry = static_cast<uint8_t>(q);
    int16_t mul[128], half[64];
    derive_quant_reciprocals(table, mul, half);
    for (int32_t first = -widest; first <= widest; first += 64) {
      int16_t in[64], out[64];
      for (int k = 0; k < 64; ++k) in[k] = static_cast<int16_t>(first + k <= widest ? first + k : widest);
      quantize_8x8_fast(in, mul, half, out);
      for (int k = 0; k < 64; ++k) {
        const int32_t expected = quantize(in[k], q);
        ASSERT_EQ(out[k], expected) << "c " << in[k] << " q " << q;
        ASSERT_EQ(quantize_reciprocal(in[k], mul, half, k), expected) << "c " << in[k] << " q " << q;
      }
    }
  }
}

TEST(QuantizeFast, ScaledTablesOfEveryQualityPositionByPosition) {
  testhost::Random random(7);
  auto job = std::make_unique<JPGSTATE>();
  for (uint32_t quality = 0; quality <= 101; ++quality) {
    scale_qtables(job.get(), quality);
    for (int t = 0; t < 2; ++t) {
      int16_t mul[128], half[64];
      derive_quant_reciprocals(job->qtable[t], mul, half);
      for (int round = 0; round < 200; ++round) {
        int16_t in[64], out[64];
        for (int16_t& c : in) c = static_cast<int16_t>(static_cast<int32_t>(random.below(2049)) - 1024);
        quantize_8x8_fast(in, mul, half, out);
        for (int i = 0; i < 64; ++i) {
          const int k = zigzag_order[i];
          ASSERT_EQ(out[k], quantize(in[k], job->qtable[t][i])) << "quality " << quality << " position " << i;
        }
      }
    }
  }
}

}  // namespace
