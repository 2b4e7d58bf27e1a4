// The walk of a strip's blocks in the fast forms: the luminance blocks read
// from the plane (the MCU cut at the right edge from strip_y), the blocks
// transformed, quantised and coded into one BitWriter, the scratch area
// drained whenever it may not hold another MCU. Pairs takes two blocks per
// transform through the AVX2 pairs (coding/fdct_avx2.h; luminance blocks
// side by side through the adjacent pair); otherwise one at a time through
// SSE2.
// Only a template: strip_sse2.cpp instantiates it for the baseline form and
// strip_avx2.cpp for the AVX2 form (platform/isa_form.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "coding/sparse_block_coder.h"
#include "coding/fdct_avx2.h"
#include "coding/fdct_sse2.h"
#include "coding/quantize_simd.h"
#include "intake/strip_simd.h"
#include "job/jpgstate.h"
#include "job/strip_pitch.h"
#include "platform/isa_form.h"
#include "stream/bit_writer.h"

inline namespace KVJF_FORM {
namespace strip_walk {

// Component Index (0 Y, 1 Cb, 2 Cr), with table set Table (0 luminance, 1
// chrominance), as template arguments: each block's tables and predictor
// are then at fixed places.
struct Component {
  int table;
  int index;
};
constexpr Component luma{0, 0}, blue{1, 1}, red{1, 2};

// The DC predictors, on the walk's stack while a strip is coded: taken from
// the job and given back at the end of the strip.
struct StripCoding {
  int32_t predictor[3];

  explicit StripCoding(const JPGSTATE* job) {
    for (int k = 0; k < 3; ++k) predictor[k] = job->dc_pred[k];
  }
  void give_back(JPGSTATE* job) const {
    for (int k = 0; k < 3; ++k) job->dc_pred[k] = predictor[k];
  }
  template <Component C, CoefficientOrder Order = CoefficientOrder::natural>
  [[gnu::always_inline]] void code(const int16_t* q, uint64_t mask, BitWriter::Cursor& cursor) {
    code_sparse_block<Order>(q, mask, coder_tables[C.table], predictor[C.index], cursor);
  }
};

// The quantiser's tables at their rows' 16-byte boundaries, found once per
// strip: the record does not move while a strip is coded, though it may have
// moved since the tables were derived (coding/quantize_simd.h).
struct QuantTables {
  const int16_t* of[2];
};
inline QuantTables quant_tables(JPGSTATE* job) {
  return {{placed_quant_table(job->stages.quant_mul[0]), placed_quant_table(job->stages.quant_mul[1])}};
}

// The walk's writer: the BitWriter with its cursor, which stays in
// registers from one drain to the next.
struct StripOutput {
  // The most one MCU (six blocks) can complete: per block a DC symbol of
  // 27 bits, 63 AC symbols of 26 and the EOB, at most 218 bytes.
  static constexpr uint32_t mcu_bytes = 6 * 218;

  BitWriter writer;
  BitWriter::Cursor cursor;

  explicit StripOutput(JPGSTATE* job) : writer(job), cursor(writer.cursor()) {}
  // Drains the scratch area only once it may not hold the next MCU's bytes:
  // fewer, longer drains (what is drained and where the host gets it are
  // the same).
  void make_room() {
    if (writer.completed(cursor) <= BitWriter::scratch_bytes - 8 - mcu_bytes) return;
    writer.store(cursor);
    writer.drain(true);
    cursor = writer.cursor();
  }
  void sync() {
    writer.store(cursor);
    writer.sync();
  }
};

template <Component C>
[[gnu::always_inline]] inline void transform_and_code(StripOutput& out, StripCoding& coding, const int16_t* quant,
                                                      const uint8_t* top_left, int32_t pitch) {
  int16_t q[64];
  const uint64_t mask = fdct_quantize_8x8_sse2(top_left, pitch, quant, q);
  coding.code<C>(q, mask, out.cursor);
}

// Two blocks with the same quantiser, transformed together, coded a then b.
template <Component A, Component B>
[[gnu::always_inline]] inline void transform_and_code_pair(StripOutput& out, StripCoding& coding,
                                                           const int16_t* quant, const uint8_t* a, const uint8_t* b,
                                                           int32_t pitch) {
  static_assert(A.table == B.table);
  int16_t q[128];
  uint64_t masks[2];
  fdct_quantize_8x8_pair_zigzag_avx2(a, b, pitch, quant, q, masks);
  coding.code<A, CoefficientOrder::zigzag>(q, masks[0], out.cursor);
  coding.code<B, CoefficientOrder::zigzag>(q + 64, masks[1], out.cursor);
}

// Two luminance blocks side by side (b = a + 8), transformed together with
// one load for each row of both, coded a then b.
[[gnu::always_inline]] inline void transform_and_code_luma_pair(StripOutput& out, StripCoding& coding,
                                                                const int16_t* quant, const uint8_t* a,
                                                                int32_t pitch) {
  int16_t q[128];
  uint64_t masks[2];
  fdct_quantize_8x8_adjacent_pair_zigzag_avx2(a, pitch, quant, q, masks);
  coding.code<luma, CoefficientOrder::zigzag>(q, masks[0], out.cursor);
  coding.code<luma, CoefficientOrder::zigzag>(q + 64, masks[1], out.cursor);
}

// encode_strip's copy of the luminance rows into strip_y, for MCU i, the one
// cut at the right edge: columns [mcu_width * i, width) of every row (those
// past the image keep what strip_y holds, as in encode_strip).
inline void copy_edge_luma(const JPGSTATE* job, int32_t i, int32_t mcu_width, int32_t luma_pitch) {
  const int32_t from = mcu_width * i;
  const int32_t width = job->width;
  for (int32_t r = 0; r < job->strip_height; ++r) {
    std::memcpy(job->strip_y + from + r * luma_pitch, job->plane_y + from + r * width, static_cast<size_t>(width - from));
  }
}

// Not inlined into the entry points, which realign the stack on 32-bit
// Windows and so would keep a frame pointer throughout.
template <bool Pairs>
[[gnu::noinline]] int encode_strip_blocks(JPGSTATE* job) {
  const int32_t width = job->width;
  const int32_t mcus = job->mcus_per_row;
  const int32_t luma_pitch = luma_strip_pitch(job);
  const QuantTables quant = quant_tables(job);
  StripCoding coding(job);
  StripOutput out(job);

  if (job->components == 1) {
    // The blocks that lie wholly inside the image are read straight from the
    // plane, whose rows are the strip's (strip_height of them, also in a
    // short strip); only the block cut at the right edge goes through the
    // padded strip_y.
    const int32_t whole = width / 8;
    const uint8_t* plane = job->plane_y;
    int32_t i = 0;
    if constexpr (Pairs) {
      for (; i + 1 < whole; i += 2) {
        transform_and_code_luma_pair(out, coding, quant.of[0], plane + 8 * i, width);
        out.make_room();
      }
    }
    // The last whole block, or all of them, and the one cut at the edge.
    for (; i < mcus; ++i) {
      const uint8_t* top = plane + 8 * i;
      int32_t pitch = width;
      if (i >= whole) {
        copy_edge_luma(job, i, 8, luma_pitch);
        top = job->strip_y + 8 * i;
        pitch = luma_pitch;
      }
      transform_and_code<luma>(out, coding, quant.of[0], top, pitch);
      out.make_room();
    }
    out.sync();
    coding.give_back(job);
    return 0;
  }

  const int32_t chroma_pitch = chroma_strip_pitch(job);
  if (job->stages.downsample_waiting == nullptr) {
    downsample_2x2_sse2(job->plane_cb, job->strip_cb, width, chroma_pitch, job->rows_in_strip);
    downsample_2x2_sse2(job->plane_cr, job->strip_cr, width, chroma_pitch, job->rows_in_strip);
  } else if (job->rows_in_strip % 2 == 1) {
    // The last row of an odd height still waits, without its partner.
    downsample_waiting_chroma_sse2(job, job->rows_in_strip / 2, true);
  }
  // As in the grey walk: whole MCUs straight from the plane, the one cut at
  // the right edge through strip_y.
  const int32_t whole = width / 16;
  for (int32_t i = 0; i < mcus; ++i) {
    const uint8_t* top = job->plane_y + 16 * i;
    int32_t pitch = width;
    if (i >= whole) {
      copy_edge_luma(job, i, 16, luma_pitch);
      top = job->strip_y + 16 * i;
      pitch = luma_pitch;
    }
    const int32_t lower_half = 8 * pitch;
    const uint8_t* cb = job->strip_cb + 8 * i;
    const uint8_t* cr = job->strip_cr + 8 * i;
    // The luminance blocks in a loop, so that their coder is inlined once.
    if constexpr (Pairs) {
      for (int half = 0; half < 2; ++half) {
        transform_and_code_luma_pair(out, coding, quant.of[0], top + half * lower_half, pitch);
      }
      transform_and_code_pair<blue, red>(out, coding, quant.of[1], cb, cr, chroma_pitch);
    } else {
      for (int b = 0; b < 4; ++b) {
        transform_and_code<luma>(out, coding, quant.of[0], top + (b >> 1) * lower_half + (b & 1) * 8, pitch);
      }
      transform_and_code<blue>(out, coding, quant.of[1], cb, chroma_pitch);
      transform_and_code<red>(out, coding, quant.of[1], cr, chroma_pitch);
    }
    out.make_room();
  }
  out.sync();
  coding.give_back(job);
  return 0;
}

}  // namespace strip_walk
}  // namespace KVJF_FORM
