// The precise arithmetic's 24-bit converter in SSE2, 16 pixels a step: the
// flow graph of intake/color_precise_flow.h over Sse2, with its row tail.
#include <cstring>

#include "intake/color_precise_simd.h"
#include "intake/color_precise_flow.h"
#include "platform/simd_sse2.h"

void convert_bgr_row_precise_sse2(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                                  uint8_t* cr_out) {
  color_precise_flow::convert_row_by16<Sse2>(source, job->width, y_out, cb_out, cr_out);
}

void convert_grey_ramp_row_precise(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* /*cb_out*/,
                                   uint8_t* /*cr_out*/) {
  std::memcpy(y_out, source, static_cast<size_t>(job->width));
}
