// Strip assembly of the precise arithmetic: edges padded by repetition,
// chroma averaged with rounding, the blocks of an MCU that lie wholly
// outside the image coded as dummy blocks. The plain reference form, and
// the layout and block order the fast form shares with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job/jpgstate.h"
#include "job/strip_pitch.h"

// Codes the strip now in the planes as one row of MCUs. job->rows_in_strip
// is how many of its rows belong to the image (strip_height for a full
// strip); the rows below them repeat the last image row.
int encode_strip_precise(JPGSTATE* job);

// 2x2 averages of a chroma plane (pitch width, image_rows rows of the image)
// into 8 rows of `columns` samples, destination_pitch apart. Source columns
// past the width repeat the last one, a missing lower row repeats its upper
// row, and destination rows below the image repeat the last one that is in
// it. Each sum is rounded with a bias of 1 and 2 in turn across the columns,
// so that halves do not all go the same way.
void downsample_2x2_precise(const uint8_t* plane, uint8_t* destination, int32_t width, int32_t image_rows,
                            int32_t columns, int32_t destination_pitch);

// One destination row of downsample_2x2_precise, from output column `from`
// on, out of the plane rows upper and lower.
void downsample_row_precise(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t from, int32_t columns,
                            int32_t width);

// The strip buffers of encode_strip_precise: strip_y from the plane, padded
// to whole MCUs; in a colour job strip_cb and strip_cr averaged by
// `downsample` (downsample_2x2_precise or a fast form of it).
using DownsamplePrecise = void (*)(const uint8_t* plane, uint8_t* destination, int32_t width, int32_t image_rows,
                                   int32_t columns, int32_t destination_pitch);
void lay_out_strip_precise(JPGSTATE* job, DownsamplePrecise downsample);

// The blocks of the laid-out strip in coding order: code(top_left, pitch,
// table, component) for a block with image samples, dummy(table, component)
// for one wholly outside the image (no AC, the DC of the block before it).
template <class Code, class Dummy>
void walk_strip_precise(const JPGSTATE* job, Code code, Dummy dummy) {
  const int32_t luma_pitch = luma_strip_pitch(job);
  if (job->components == 1) {
    for (int32_t i = 0; i < job->mcus_per_row; ++i) code(job->strip_y + 8 * i, luma_pitch, 0, 0);
    return;
  }
  const int32_t chroma_pitch = chroma_strip_pitch(job);
  // The luma blocks that hold image samples: the others of an MCU are dummies.
  const int32_t luma_columns = (job->width + 7) / 8;
  const int32_t luma_rows = (job->rows_in_strip + 7) / 8;
  for (int32_t i = 0; i < job->mcus_per_row; ++i) {
    for (int32_t by = 0; by < 2; ++by) {
      for (int32_t bx = 0; bx < 2; ++bx) {
        if (2 * i + bx < luma_columns && by < luma_rows) {
          code(job->strip_y + static_cast<ptrdiff_t>(8 * by) * luma_pitch + 16 * i + 8 * bx, luma_pitch, 0, 0);
        } else {
          dummy(0, 0);
        }
      }
    }
    code(job->strip_cb + 8 * i, chroma_pitch, 1, 1);
    code(job->strip_cr + 8 * i, chroma_pitch, 1, 2);
  }
}
