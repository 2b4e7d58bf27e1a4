#include "intake/strip_precise_fast.h"

#include "coding/fdct_precise_sse2.h"
#include "coding/quantize.h"
#include "coding/zigzag.h"
#include "intake/strip_precise.h"
#include "intake/strip_walk.h"

namespace {

// The precise transform and quantiser of one block: the quantised
// coefficients row-major in q and the flags of the non-zero ones (bit k for
// index k). divisors: 8 times the table entry of each coefficient, row-major.
uint64_t fdct_quantize_precise(const uint8_t* top_left, int32_t pitch, const Reciprocal* divisors, int16_t* q) {
  int16_t block[64];
  fdct_8x8_precise_sse2(top_left, pitch, block);
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) {
    const int32_t v = quantize_by(block[k], divisors[k]);
    q[k] = static_cast<int16_t>(v);
    mask |= uint64_t{v != 0} << k;
  }
  return mask;
}

// 8q of each coefficient, row-major, for both table sets.
struct Divisors {
  Reciprocal of[2][64];
};
Divisors divisors_of(const JPGSTATE* job) {
  Divisors d;
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 64; ++k) d.of[t][k] = reciprocal_of(8u * job->qtable[t][zigzag_position.of[k]]);
  }
  return d;
}

[[gnu::noinline]] int encode_strip_blocks(JPGSTATE* job) {
  using namespace strip_walk;
  lay_out_strip_precise(job, downsample_2x2_precise_sse2);
  const Divisors divisors = divisors_of(job);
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
      job,
      [&](const uint8_t* top_left, int32_t pitch, int table, int component) {
        int16_t q[64];
        const uint64_t mask = fdct_quantize_precise(top_left, pitch, divisors.of[table], q);
        code(q, mask, component);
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
