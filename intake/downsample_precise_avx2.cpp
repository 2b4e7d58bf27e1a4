// downsample_2x2_precise in AVX2: 32 outputs from 64 columns of both rows a
// step while all of them lie inside the row (each row's column pairs summed
// into 16-bit lanes by one multiply-add of bytes with ones, the two rows
// added with the bias 1, 2, 1, 2 ... and shifted); the rest of the row as in
// the SSE2 form.
#define KVJF_FORM_AVX2 1

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <immintrin.h>

#include "intake/strip_precise.h"
#include "intake/strip_precise_simd.h"

// Everything below is compiled for the AVX2 form (the job's stages take it
// only where cpu_has_avx2()).
#include "platform/form_avx2_begin.h"

#include "platform/simd_avx2.h"

namespace {

// One destination row: the AVX2 steps, then the SSE2 form's row for the next
// 16 outputs, if they fit, and the edge.
void downsample_row_precise_avx2(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t columns,
                                 int32_t width) {
  const __m256i ones = _mm256_set1_epi8(1);
  const __m256i bias = _mm256_set1_epi32(0x00020001);  // output column k even: 1
  int32_t k = 0;
  for (; 2 * k + 64 <= width && k + 32 <= columns; k += 32) {
    __m256i sums[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i u = _mm256_maddubs_epi16(Avx2::load(upper + 2 * k + 32 * h), ones);
      const __m256i l = _mm256_maddubs_epi16(Avx2::load(lower + 2 * k + 32 * h), ones);
      sums[h] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(u, l), bias), 2);
    }
    // The pack works per 128-bit half: put its quarters back in order.
    const __m256i packed = _mm256_packus_epi16(sums[0], sums[1]);
    Avx2::store(out + k, _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  downsample_row_precise_sse2(upper, lower, out, k, columns, width);
}

}  // namespace

void downsample_2x2_precise_avx2(const uint8_t* plane, uint8_t* destination, int32_t width, int32_t image_rows,
                                 int32_t columns, int32_t destination_pitch) {
  downsample_rows_precise(plane, destination, width, image_rows, destination_pitch, static_cast<size_t>(columns),
                          [&](const uint8_t* upper, const uint8_t* lower, uint8_t* out) {
                            downsample_row_precise_avx2(upper, lower, out, columns, width);
                          });
}

void downsample_waiting_chroma_precise_avx2(JPGSTATE* job, int32_t pair, bool upper_alone) {
  downsample_waiting_precise(job, pair, upper_alone, downsample_row_precise_avx2);
}

#include "platform/form_avx2_end.h"
