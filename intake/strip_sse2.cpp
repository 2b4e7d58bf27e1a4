#include "intake/strip_simd.h"

#include <cstddef>
#include <cstring>

#include "intake/strip.h"
#include "intake/strip_walk.h"
#include "platform/simd_sse2.h"

int encode_strip_sse2(JPGSTATE* job) { return strip_walk::encode_strip_blocks<false>(job); }

void downsample_2x2_sse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t destination_pitch,
                         int32_t image_rows) {
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  for (int32_t r = 0; r < 8; ++r) {
    const uint8_t* upper = source + static_cast<ptrdiff_t>(2 * r) * width;
    const uint8_t* lower = upper + width;
    uint8_t* out = destination + static_cast<ptrdiff_t>(r) * destination_pitch;
    const bool upper_alone = 2 * r + 1 == image_rows;
    int32_t j = 0;
    if (!upper_alone) {
      // Sixteen outputs from 32 columns of both rows: even and odd columns
      // taken apart as the low and high bytes of 16-bit lanes, all four
      // summed and shifted, no rounding term.
      for (; j + 32 <= width; j += 32) {
        __m128i sums[2];
        for (int h = 0; h < 2; ++h) {
          const __m128i u = Sse2::load(upper + j + 16 * h);
          const __m128i l = Sse2::load(lower + j + 16 * h);
          const __m128i even = _mm_add_epi16(_mm_and_si128(u, low_bytes), _mm_and_si128(l, low_bytes));
          const __m128i odd = _mm_add_epi16(_mm_srli_epi16(u, 8), _mm_srli_epi16(l, 8));
          sums[h] = _mm_srli_epi16(_mm_add_epi16(even, odd), 2);
        }
        Sse2::store(out + j / 2, _mm_packus_epi16(sums[0], sums[1]));
      }
    }
    downsample_row(upper, lower, out, j, width, upper_alone);
  }
}
