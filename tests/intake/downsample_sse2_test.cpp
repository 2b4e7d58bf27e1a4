// The SIMD subsampling against downsample_2x2 (classic) and
// downsample_2x2_precise (SSE2 and AVX2): every width up to well past two SIMD steps, every
// number of image rows, random and extreme samples, and nothing written
// right of the columns each is asked for.
#include <gtest/gtest.h>

#include <vector>

#include "intake/strip.h"
#include "intake/strip_simd.h"
#include "intake/strip_precise.h"
#include "intake/strip_precise_simd.h"
#include "platform/cpu_features.h"
#include "tests/support/random.h"

namespace {

TEST(DownsampleSse2, EveryWidthAndRowCount) {
  testhost::Random random(21);
  const bool avx2 = cpu_has_avx2();
  for (int32_t width = 1; width <= 150; ++width) {
    const int32_t pitch = (width + 1) / 2 + 9;
    std::vector<uint8_t> source(static_cast<size_t>(16 * width));
    for (int32_t image_rows = 1; image_rows <= 16; ++image_rows) {
      for (int round = 0; round < 4; ++round) {
        for (uint8_t& b : source) b = round == 0 ? 255 : round == 1 ? static_cast<uint8_t>(random.below(2) * 255) : random.byte();
        std::vector<uint8_t> reference(static_cast<size_t>(8 * pitch), 0xEE), fast(reference);
        downsample_2x2(source.data(), reference.data(), width, pitch, image_rows);
        downsample_2x2_sse2(source.data(), fast.data(), width, pitch, image_rows);
        ASSERT_EQ(fast, reference) << "width " << width << " rows " << image_rows;
        // Precise: the MCU-aligned columns, past the image's half width.
        const int32_t columns = (width + 15) / 16 * 8;
        std::vector<uint8_t> precise(static_cast<size_t>(8 * (columns + 9)), 0xEE), precise_fast(precise);
        downsample_2x2_precise(source.data(), precise.data(), width, image_rows, columns, columns + 9);
        downsample_2x2_precise_sse2(source.data(), precise_fast.data(), width, image_rows, columns, columns + 9);
        ASSERT_EQ(precise_fast, precise) << "precise, width " << width << " rows " << image_rows;
        if (!avx2) continue;
        std::vector<uint8_t> precise_avx2(precise.size(), 0xEE);
        downsample_2x2_precise_avx2(source.data(), precise_avx2.data(), width, image_rows, columns, columns + 9);
        ASSERT_EQ(precise_avx2, precise) << "precise AVX2, width " << width << " rows " << image_rows;
      }
    }
  }
}

}  // namespace
