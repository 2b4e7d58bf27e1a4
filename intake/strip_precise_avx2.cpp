// The AVX2 form of the precise strip walk: the layout and block order of
// intake/strip_precise.h, two blocks per transform through the AVX2 pairs
// (coding/fdct_precise_avx2.h: the two luminance blocks of each MCU row side
// by side, Cb with Cr, neighbouring grey blocks), and the block coder and
// bit writer compiled for the AVX2 form (platform/form_avx2_begin.h). The
// MCU cut at the right edge, which may hold dummy blocks, goes block by
// block through the SSE2 transform.
#define KVJF_FORM_AVX2 1

// Headers whose inline code must stay baseline come before the region.
#include "coding/fdct_avx2.h"
#include "coding/fdct_precise_avx2.h"
#include "coding/fdct_precise_sse2.h"
#include "coding/fdct_sse2.h"
#include "coding/huffman.h"
#include "coding/quantize_simd.h"
#include "coding/quantize_precise_sse2.h"
#include "coding/zigzag.h"
#include "intake/strip_simd.h"
#include "intake/strip_precise.h"
#include "intake/strip_precise_simd.h"
#include "job/jpgstate.h"
#include "job/strip_pitch.h"
#include "platform/isa_form.h"
#include "stream/bitsink.h"
#include "stream/tables.h"

#include "platform/form_avx2_begin.h"

#include "coding/sparse_block_coder.h"
#include "intake/strip_walk.h"
#include "stream/bit_writer.h"

namespace {

using namespace strip_walk;

struct PreciseWalk {
  const PreciseQuantTable (&tables)[2];  // derived when the job began (plugin/stage_setup.cpp)
  StripCoding coding;
  StripOutput out;

  explicit PreciseWalk(JPGSTATE* job) : tables(job->stages.precise_quant), coding(job), out(job) {}

  template <Component C>
  [[gnu::always_inline]] void code(const int16_t* q, uint64_t mask) {
    coding.code<C>(q, mask, out.cursor);
    // After each block, not each MCU: an MCU's room is counted for six blocks.
    out.make_room();
  }
  template <Component C>
  void one(const uint8_t* top_left, int32_t pitch) {
    int16_t coefficients[64], q[64];
    fdct_8x8_precise_sse2(top_left, pitch, coefficients);
    code<C>(q, quantize_precise_sse2(coefficients, tables[C.table], q));
  }
  template <Component C>
  void dummy() {
    // No AC and the DC of the block before, which the predictor holds.
    int16_t q[64] = {};
    q[0] = static_cast<int16_t>(coding.predictor[C.index]);
    code<C>(q, 0);
  }
  template <Component A, Component B>
  void zigzag_codes(const int16_t* q, const uint64_t* masks) {
    coding.code<A, CoefficientOrder::zigzag>(q, masks[0], out.cursor);
    out.make_room();
    coding.code<B, CoefficientOrder::zigzag>(q + 64, masks[1], out.cursor);
    out.make_room();
  }
  void luma_pair(const uint8_t* a, int32_t pitch) {
    int16_t q[128];
    uint64_t masks[2];
    fdct_quantize_8x8_precise_adjacent_pair_zigzag_avx2(a, pitch, tables[0], q, masks);
    zigzag_codes<luma, luma>(q, masks);
  }
  void chroma_pair(const uint8_t* cb, const uint8_t* cr, int32_t pitch) {
    int16_t q[128];
    uint64_t masks[2];
    fdct_quantize_8x8_precise_pair_zigzag_avx2(cb, cr, pitch, tables[1], q, masks);
    zigzag_codes<blue, red>(q, masks);
  }
};

[[gnu::noinline]] int encode_strip_blocks(JPGSTATE* job) {
  // Whole MCUs of a full strip straight from the plane, as in the classic walk.
  const int32_t in_plane = mcus_in_plane(job);
  lay_out_strip_precise(job, downsample_2x2_precise_avx2, in_plane);
  PreciseWalk walk(job);
  const int32_t mcus = job->mcus_per_row;
  if (job->components == 1) {
    // Neighbours in one buffer as pairs (every MCU is one block with image samples).
    int32_t i = 0;
    while (i < mcus) {
      const LumaSource y = luma_of_mcu(job, i, in_plane);
      if (i + 1 < mcus && (i + 1 < in_plane || i >= in_plane)) {
        walk.luma_pair(y.top, y.pitch);
        i += 2;
      } else {
        walk.one<luma>(y.top, y.pitch);
        i += 1;
      }
    }
  } else {
    const int32_t chroma_pitch = chroma_strip_pitch(job);
    // The luma blocks that hold image samples: the others of an MCU are dummies.
    const int32_t luma_columns = (job->width + 7) / 8;
    const int32_t luma_rows = (job->rows_in_strip + 7) / 8;
    for (int32_t i = 0; i < mcus; ++i) {
      const LumaSource y = luma_of_mcu(job, i, in_plane);
      const uint8_t* lower = y.top + static_cast<ptrdiff_t>(8) * y.pitch;
      if (2 * i + 1 < luma_columns && luma_rows == 2) {
        walk.luma_pair(y.top, y.pitch);
        walk.luma_pair(lower, y.pitch);
      } else {
        for (int32_t by = 0; by < 2; ++by) {
          for (int32_t bx = 0; bx < 2; ++bx) {
            if (2 * i + bx < luma_columns && by < luma_rows) {
              walk.one<luma>((by == 0 ? y.top : lower) + 8 * bx, y.pitch);
            } else {
              walk.dummy<luma>();
            }
          }
        }
      }
      walk.chroma_pair(job->strip_cb + 8 * i, job->strip_cr + 8 * i, chroma_pitch);
    }
  }
  walk.out.sync();
  walk.coding.give_back(job);
  return 0;
}

}  // namespace

int encode_strip_precise_avx2(JPGSTATE* job) { return encode_strip_blocks(job); }

#include "platform/form_avx2_end.h"
