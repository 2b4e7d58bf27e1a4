#include "intake/strip_fast.h"

#include <cstring>

#include "coding/block_coder_fast.h"
#include "coding/fdct_avx2.h"
#include "coding/fdct_sse2.h"
#include "coding/quantize_fast.h"
#include "intake/color_fast.h"
#include "stream/bit_writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Component {
  const int16_t* mul;
  const int16_t* half;
  const HUFFENC* dc;
  const HUFFENC* ac;
  const uint32_t* ac_codes;
  int32_t* predictor;
};

Component component(JPGSTATE* job, int table, int index) {
  return {job->quant_mul[table], job->quant_half[table], &job->huff_dc[table], &job->huff_ac[table],
          job->ac_codes[table], &job->dc_pred[index]};
}

inline void code_block(BitWriter& out, const uint8_t* top_left, int32_t pitch, const Component& c) {
  int16_t q[64];
  const uint64_t mask = fdct_quantize_8x8(top_left, pitch, c.mul, c.half, q);
  code_block_fast(out, q, mask, c.predictor, c.dc, c.ac, c.ac_codes);
}

// Two blocks with the same tables, transformed together, coded a then b.
inline void code_block_pair(BitWriter& out, const uint8_t* a, const uint8_t* b, int32_t pitch, const Component& ca,
                            const Component& cb) {
  int16_t q[128];
  uint64_t masks[2];
  fdct_quantize_8x8_pair_zigzag_avx2(a, b, pitch, ca.mul, ca.half, q, masks);
  code_block_fast<CoefficientOrder::zigzag>(out, q, masks[0], ca.predictor, ca.dc, ca.ac, ca.ac_codes);
  code_block_fast<CoefficientOrder::zigzag>(out, q + 64, masks[1], cb.predictor, cb.dc, cb.ac, cb.ac_codes);
}

// Row r of a destination row of the subsampled strip: the average of the
// upper row alone (the last image row of an odd height), or of both.
void downsample_row_scalar(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t from, int32_t width,
                           bool upper_alone) {
  for (int32_t j = from; j < width; j += 2) {
    const bool pair = j + 1 < width;
    int sum;
    if (upper_alone) {
      sum = pair ? (upper[j] + upper[j + 1]) >> 1 : upper[j];
    } else {
      sum = pair ? (upper[j] + upper[j + 1] + lower[j] + lower[j + 1]) >> 2 : (upper[j] + lower[j]) >> 1;
    }
    out[j / 2] = static_cast<uint8_t>(sum);
  }
}

}  // namespace

void downsample_2x2_fast(const uint8_t* source, uint8_t* destination, int32_t width, int32_t destination_pitch,
                         int32_t image_rows) {
  for (int32_t r = 0; r < 8; ++r) {
    const uint8_t* upper = source + static_cast<ptrdiff_t>(2 * r) * width;
    const uint8_t* lower = upper + width;
    uint8_t* out = destination + static_cast<ptrdiff_t>(r) * destination_pitch;
    const bool upper_alone = 2 * r + 1 == image_rows;
    int32_t j = 0;
#if defined(__SSE2__)
    if (!upper_alone) {
      // Sixteen outputs from 32 columns of both rows: even and odd columns
      // taken apart as the low and high bytes of 16-bit lanes, all four
      // summed and shifted, no rounding term.
      const __m128i low_bytes = _mm_set1_epi16(0x00FF);
      for (; j + 32 <= width; j += 32) {
        __m128i sums[2];
        for (int h = 0; h < 2; ++h) {
          const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + j + 16 * h));
          const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + j + 16 * h));
          const __m128i even = _mm_add_epi16(_mm_and_si128(u, low_bytes), _mm_and_si128(l, low_bytes));
          const __m128i odd = _mm_add_epi16(_mm_srli_epi16(u, 8), _mm_srli_epi16(l, 8));
          sums[h] = _mm_srli_epi16(_mm_add_epi16(even, odd), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j / 2), _mm_packus_epi16(sums[0], sums[1]));
      }
    }
#endif
    downsample_row_scalar(upper, lower, out, j, width, upper_alone);
  }
}

namespace {

// encode_strip's copy of the luminance rows into strip_y, done one MCU at a
// time just before its blocks are read from strip_y, while the bytes are hot.
// MCU i covers columns [mcu_width * i, mcu_width * (i + 1)) of every row,
// cut at the image's width.
inline void copy_luma(const JPGSTATE* job, int32_t i, int32_t mcu_width, int32_t luma_pitch) {
  const int32_t from = mcu_width * i;
  const int32_t width = job->width;
  const int32_t rows = job->strip_height;
  const uint8_t* source = job->plane_y + from;
  uint8_t* target = job->strip_y + from;
  if (from + mcu_width <= width) {
    for (int32_t r = 0; r < rows; ++r) {
      std::memcpy(target + r * luma_pitch, source + r * width, static_cast<size_t>(mcu_width));
    }
  } else {
    for (int32_t r = 0; r < rows; ++r) {
      std::memcpy(target + r * luma_pitch, source + r * width, static_cast<size_t>(width - from));
    }
  }
}

}  // namespace

int encode_strip_fast(JPGSTATE* job) {
  const int32_t width = job->width;
  const int32_t mcus = job->mcus_per_row;
  const int32_t luma_pitch = mcus * job->strip_height;
  BitWriter out(job);
  const Component y = component(job, 0, 0);

  const bool pairs = job->simd_level >= 1;
  if (job->components == 1) {
    int32_t i = 0;
    if (pairs) {
      for (; i + 1 < mcus; i += 2) {
        copy_luma(job, i, 8, luma_pitch);
        copy_luma(job, i + 1, 8, luma_pitch);
        code_block_pair(out, job->strip_y + 8 * i, job->strip_y + 8 * i + 8, luma_pitch, y, y);
        out.drain(true);
      }
    }
    for (; i < mcus; ++i) {
      copy_luma(job, i, 8, luma_pitch);
      code_block(out, job->strip_y + 8 * i, luma_pitch, y);
      out.drain(true);
    }
    out.sync();
    return 0;
  }

  const int32_t chroma_pitch = mcus * 8;
  downsample_2x2_fast(job->plane_cb, job->strip_cb, width, chroma_pitch, job->rows_in_strip);
  downsample_2x2_fast(job->plane_cr, job->strip_cr, width, chroma_pitch, job->rows_in_strip);
  const Component cb = component(job, 1, 1);
  const Component cr = component(job, 1, 2);
  const int32_t lower_half = 8 * luma_pitch;
  for (int32_t i = 0; i < mcus; ++i) {
    copy_luma(job, i, 16, luma_pitch);
    const uint8_t* top = job->strip_y + 16 * i;
    if (pairs) {
      code_block_pair(out, top, top + 8, luma_pitch, y, y);
      code_block_pair(out, top + lower_half, top + lower_half + 8, luma_pitch, y, y);
      code_block_pair(out, job->strip_cb + 8 * i, job->strip_cr + 8 * i, chroma_pitch, cb, cr);
      out.drain(true);
      continue;
    }
    code_block(out, top, luma_pitch, y);
    code_block(out, top + 8, luma_pitch, y);
    code_block(out, top + lower_half, luma_pitch, y);
    code_block(out, top + lower_half + 8, luma_pitch, y);
    code_block(out, job->strip_cb + 8 * i, chroma_pitch, cb);
    code_block(out, job->strip_cr + 8 * i, chroma_pitch, cr);
    out.drain(true);
  }
  out.sync();
  return 0;
}

void prepare_fast_paths(JPGSTATE* job) {
  derive_quant_reciprocals(job->qtable[0], job->quant_mul[0], job->quant_half[0]);
  derive_quant_reciprocals(job->qtable[1], job->quant_mul[1], job->quant_half[1]);
  prepare_color_fast(job);
  job->simd_level = cpu_has_avx2() ? 1 : 0;
  // The BitWriter takes no empty writes: every DC category needs a code (or
  // additional bits), which leaves category 0.
  const bool codes_fit = derive_ac_codes(&job->huff_ac[0], job->ac_codes[0]) &&
                         derive_ac_codes(&job->huff_ac[1], job->ac_codes[1]) && job->huff_dc[0].size[0] != 0 &&
                         job->huff_dc[1].size[0] != 0;
  // A code table the fast coder cannot hold keeps the job on the reference stages.
  if (!codes_fit) job->reference_path = 1;
}
