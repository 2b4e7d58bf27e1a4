#include "intake/strip_precise_simd.h"

#include "coding/fdct_precise_sse2.h"
#include "coding/quantize_precise_sse2.h"
#include "intake/strip_precise.h"
#include "intake/strip_walk.h"

namespace {

[[gnu::noinline]] int encode_strip_blocks(JPGSTATE* job) {
  using namespace strip_walk;
  // Whole MCUs of a full strip straight from the plane, as in the classic walk.
  const int32_t in_plane = mcus_in_plane(job);
  lay_out_strip_precise(job, downsample_2x2_precise_sse2, in_plane);
  // Derived when the job began (plugin/stage_setup.cpp).
  const PreciseQuantTable (&tables)[2] = job->stages.precise_quant;
  StripCoding coding(job);
  StripOutput out(job);
  const auto code = [&](const int16_t* q, uint64_t mask, int component) {
    if (component == 0) coding.code<luma>(q, mask, out.cursor);
    else if (component == 1) coding.code<blue>(q, mask, out.cursor);
    else coding.code<red>(q, mask, out.cursor);
    // After each block, not each MCU: an MCU's room is counted for six blocks.
    out.make_room();
  };
  walk_strip_precise(
      job, in_plane,
      [&](const uint8_t* top_left, int32_t pitch, int table, int component) {
        int16_t coefficients[64], q[64];
        fdct_8x8_precise_sse2(top_left, pitch, coefficients);
        code(q, quantize_precise_sse2(coefficients, tables[table], q), component);
      },
      [&](int, int component) {
        // No AC and the DC of the block before, which the predictor holds.
        int16_t q[64] = {};
        q[0] = static_cast<int16_t>(coding.predictor[component]);
        code(q, 0, component);
      });
  out.sync();
  coding.give_back(job);
  return 0;
}

}  // namespace

int encode_strip_precise_sse2(JPGSTATE* job) { return encode_strip_blocks(job); }
