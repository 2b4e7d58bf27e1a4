// The precise arithmetic's 24-bit converter in SSE2, 16 pixels a step: the
// flow graph of intake/color_precise_flow.h over Sse2, the tail of a row as
// one more step over its last 16 pixels.
#include <cstddef>
#include <cstring>

#include "intake/color_precise_simd.h"
#include "intake/color_precise_flow.h"
#include "platform/simd_sse2.h"

namespace {

inline void convert_step(const uint8_t* at, uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  __m128i v[3] = {Sse2::load(at), Sse2::load(at + 16), Sse2::load(at + 32)};
  color_precise_flow::convert16<Sse2>(v, y_out, cb_out, cr_out);
}

}  // namespace

void convert_bgr_precise_sse2(const uint8_t* source, int32_t width, uint8_t* y_out, uint8_t* cb_out,
                              uint8_t* cr_out) {
  int32_t j = 0;
  for (; j + 16 <= width; j += 16) {
    convert_step(source + 3 * static_cast<ptrdiff_t>(j), y_out + j, cb_out + j, cr_out + j);
  }
  if (j == width) return;
  if (width >= 16) {
    // The tail as one more step over the last 16 pixels: the pixels it
    // converts again come out as they did.
    const int32_t last = width - 16;
    convert_step(source + 3 * static_cast<ptrdiff_t>(last), y_out + last, cb_out + last, cr_out + last);
    return;
  }
  // A row narrower than one step goes through a step's room.
  uint8_t pixels[48] = {}, y[16], cb[16], cr[16];
  const auto n = static_cast<size_t>(width);
  std::memcpy(pixels, source, 3 * n);
  convert_step(pixels, y, cb, cr);
  std::memcpy(y_out, y, n);
  std::memcpy(cb_out, cb, n);
  std::memcpy(cr_out, cr, n);
}

void convert_bgr_row_precise_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                  uint8_t* cr_out) {
  convert_bgr_precise_sse2(source, job->width, y_out, cb_out, cr_out);
}

void convert_grey_ramp_row_precise(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* /*cb_out*/,
                                   uint8_t* /*cr_out*/) {
  std::memcpy(y_out, source, static_cast<size_t>(job->width));
}
