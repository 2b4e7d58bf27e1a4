// The precise arithmetic's 24-bit converter in AVX2, 32 pixels a step: the
// flow graph of intake/color_precise_flow.h over Avx2, the first 16 pixels
// in the low 128-bit halves, the next 16 in the high ones; the tail of a row
// as one more step over its last 32 pixels, or (narrower rows) in 16-pixel
// steps.
#define KVJF_FORM_AVX2 1

#include <cstddef>
#include <immintrin.h>

#include "intake/color_precise_simd.h"

// Everything below is compiled for the AVX2 form (the job's stages take it
// only where cpu_has_avx2()).
#include "platform/form_avx2_begin.h"

#include "intake/color_precise_flow.h"
#include "platform/simd_avx2.h"
#include "platform/simd_sse2.h"

namespace {

// Bytes 16w.. of the step in the low half, 48 + 16w.. in the high half.
inline __m256i load_window(const uint8_t* source, int w) {
  const uint8_t* low = source + 16 * w;
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 48)), 1);
}

inline void convert_step(const uint8_t* at, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  __m256i v[3] = {load_window(at, 0), load_window(at, 1), load_window(at, 2)};
  color_precise_flow::convert16<Avx2>(v, y_out, cb_out, cr_out);
}

}  // namespace

void convert_bgr_row_precise_avx2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                  uint8_t* cr_out) {
  const int32_t width = job->width;
  int32_t j = 0;
  for (; j + 32 <= width; j += 32) {
    convert_step(source + 3 * static_cast<ptrdiff_t>(j), y_out + j, cb_out + j, cr_out + j);
  }
  if (j == width) return;
  if (width >= 32) {
    // The tail as one more step over the last 32 pixels: the pixels it
    // converts again come out as they did.
    const int32_t last = width - 32;
    convert_step(source + 3 * static_cast<ptrdiff_t>(last), y_out + last, cb_out + last, cr_out + last);
    return;
  }
  // Narrower rows in 16-pixel steps, VEX-encoded here (three operands: no
  // register copies, which the 32-bit build's eight registers need most).
  color_precise_flow::convert_row_by16<Sse2>(source, width, y_out, cb_out, cr_out);
}

#include "platform/form_avx2_end.h"
