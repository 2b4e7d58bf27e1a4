#include "intake/strip_fast.h"

#include <cstddef>
#include <cstring>

#include "intake/strip.h"
#include "intake/strip_walk.h"
#include "job/strip_pitch.h"
#include "platform/simd_sse2.h"

int encode_strip_sse2(JPGSTATE* job) { return strip_walk::encode_strip_blocks<false>(job); }

namespace {

// Eight outputs from 16 columns of both rows: even and odd columns taken
// apart as the low and high bytes of 16-bit lanes, all four summed and
// shifted, no rounding term.
inline __m128i averages8(const uint8_t* upper, const uint8_t* lower) {
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  const __m128i u = Sse2::load(upper);
  const __m128i l = Sse2::load(lower);
  const __m128i even = _mm_add_epi16(_mm_and_si128(u, low_bytes), _mm_and_si128(l, low_bytes));
  const __m128i odd = _mm_add_epi16(_mm_srli_epi16(u, 8), _mm_srli_epi16(l, 8));
  return _mm_srli_epi16(_mm_add_epi16(even, odd), 2);
}
inline void average32(const uint8_t* upper, const uint8_t* lower, uint8_t* out) {
  Sse2::store(out, _mm_packus_epi16(averages8(upper, lower), averages8(upper + 16, lower + 16)));
}
inline void average16(const uint8_t* upper, const uint8_t* lower, uint8_t* out) {
  const __m128i a = averages8(upper, lower);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, a));
}

// One output row from two plane rows, as downsample_row. The columns past
// the last whole step of 32 are one more step of 32 (or, in a narrower row,
// of 16) ending at the last pair of columns: the outputs it makes again come
// out as they did. An odd last column, alone, goes through downsample_row.
void downsample_rows(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t width, bool upper_alone) {
  int32_t j = 0;
  if (!upper_alone) {
    for (; j + 32 <= width; j += 32) average32(upper + j, lower + j, out + j / 2);
    const int32_t pairs_end = width & ~1;
    if (j < pairs_end && pairs_end >= 32) {
      average32(upper + pairs_end - 32, lower + pairs_end - 32, out + pairs_end / 2 - 16);
      j = pairs_end;
    } else if (j < pairs_end && pairs_end >= 16) {
      average16(upper, lower, out);
      average16(upper + pairs_end - 16, lower + pairs_end - 16, out + pairs_end / 2 - 8);
      j = pairs_end;
    }
  }
  downsample_row(upper, lower, out, j, width, upper_alone);
}

}  // namespace

void downsample_2x2_fast(const uint8_t* source, uint8_t* destination, int32_t width, int32_t destination_pitch,
                         int32_t image_rows) {
  for (int32_t r = 0; r < 8; ++r) {
    const uint8_t* upper = source + static_cast<ptrdiff_t>(2 * r) * width;
    downsample_rows(upper, upper + width, destination + static_cast<ptrdiff_t>(r) * destination_pitch, width,
                    2 * r + 1 == image_rows);
  }
}

void downsample_waiting_chroma(JPGSTATE* job, int32_t pair, bool upper_alone) {
  const int32_t width = job->width;
  const ptrdiff_t out = static_cast<ptrdiff_t>(pair) * chroma_strip_pitch(job);
  downsample_rows(job->plane_cb, job->plane_cb + width, job->strip_cb + out, width, upper_alone);
  downsample_rows(job->plane_cr, job->plane_cr + width, job->strip_cr + out, width, upper_alone);
}
