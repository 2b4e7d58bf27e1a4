// downsample_2x2_precise in SSE2: sixteen outputs from 32 columns of both
// rows a step while all of them lie inside the row, then eight from 16 if
// they do (even and odd columns taken apart as the low and high bytes of
// 16-bit lanes, all four summed with the bias 1, 2, 1, 2 ... and shifted);
// the columns at the right edge, which repeat the last sample, through
// plain sums.
#include <algorithm>
#include <cstddef>

#include "intake/strip_precise.h"
#include "intake/strip_precise_simd.h"
#include "platform/simd_sse2.h"

namespace {

// Eight outputs, in 16-bit lanes, from 16 columns of both rows at u and l;
// the first output's column even, so lane 0's bias is 1.
inline __m128i sums8(const uint8_t* u_at, const uint8_t* l_at) {
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  const __m128i bias = _mm_set_epi16(2, 1, 2, 1, 2, 1, 2, 1);
  const __m128i u = Sse2::load(u_at);
  const __m128i l = Sse2::load(l_at);
  const __m128i even = _mm_add_epi16(_mm_and_si128(u, low_bytes), _mm_and_si128(l, low_bytes));
  const __m128i odd = _mm_add_epi16(_mm_srli_epi16(u, 8), _mm_srli_epi16(l, 8));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(even, odd), bias), 2);
}

}  // namespace

void downsample_row_precise_sse2(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t from,
                                 int32_t columns, int32_t width) {
  int32_t k = from;
  // The steps' bias starts at an even column.
  for (; k % 2 == 0 && 2 * k + 32 <= width && k + 16 <= columns; k += 16) {
    const __m128i first = sums8(upper + 2 * k, lower + 2 * k);
    Sse2::store(out + k, _mm_packus_epi16(first, sums8(upper + 2 * k + 16, lower + 2 * k + 16)));
  }
  if (k % 2 == 0 && 2 * k + 16 <= width && k + 8 <= columns) {
    const __m128i sums = sums8(upper + 2 * k, lower + 2 * k);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(sums, sums));
    k += 8;
  }
  // The right edge: sums of two columns inside the row (a copy into a
  // step's room would cost a failed store forwarding per load), then the
  // plain row for the columns that repeat the last sample.
  for (const int32_t paired = std::min(columns, width / 2); k < paired; ++k) {
    const int32_t j = 2 * k;
    out[k] = static_cast<uint8_t>((upper[j] + upper[j + 1] + lower[j] + lower[j + 1] + 1 + (k & 1)) >> 2);
  }
  downsample_row_precise(upper, lower, out, k, columns, width);
}

void downsample_2x2_precise_sse2(const uint8_t* plane, uint8_t* destination, int32_t width, int32_t image_rows,
                                 int32_t columns, int32_t destination_pitch) {
  downsample_rows_precise(plane, destination, width, image_rows, destination_pitch, static_cast<size_t>(columns),
                          [&](const uint8_t* upper, const uint8_t* lower, uint8_t* out) {
                            downsample_row_precise_sse2(upper, lower, out, 0, columns, width);
                          });
}

void downsample_waiting_chroma_precise_sse2(JPGSTATE* job, int32_t pair, bool upper_alone) {
  downsample_waiting_precise(job, pair, upper_alone,
                             [](const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t columns,
                                int32_t width) { downsample_row_precise_sse2(upper, lower, out, 0, columns, width); });
}
