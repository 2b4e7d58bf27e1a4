// The precise arithmetic's 24-bit converter in SSE2, 16 pixels a step: the
// flow graph of intake/color_precise_flow.h over Sse2. The rest of a row goes
// through the plain form.
#include <cstddef>
#include <cstring>

#include "intake/color_precise.h"
#include "intake/color_precise_simd.h"
#include "intake/color_precise_flow.h"
#include "platform/simd_sse2.h"

void convert_bgr_pixels_precise(const uint8_t* source, int32_t from, int32_t width, uint8_t* y_out, uint8_t* cb_out,
                                uint8_t* cr_out) {
  for (int32_t j = from; j < width; ++j) {
    const uint8_t* px = source + 3 * static_cast<ptrdiff_t>(j);
    const PreciseSamples s = precise_samples(px[2], px[1], px[0]);
    y_out[j] = s.y;
    cb_out[j] = s.cb;
    cr_out[j] = s.cr;
  }
}

void convert_bgr_row_precise_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                  uint8_t* cr_out) {
  const int32_t width = job->width;
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) {
    const uint8_t* at = source + 3 * static_cast<ptrdiff_t>(j);
    __m128i v[3] = {Sse2::load(at), Sse2::load(at + 16), Sse2::load(at + 32)};
    color_precise_flow::convert16<Sse2>(v, y_out + j, cb_out + j, cr_out + j);
  }
  convert_bgr_pixels_precise(source, j, width, y_out, cb_out, cr_out);
}

void convert_grey_ramp_row_precise(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* /*cb_out*/,
                                   uint8_t* /*cr_out*/) {
  std::memcpy(y_out, source, static_cast<size_t>(job->width));
}
