// Strip assembly of the precise arithmetic: edges padded by repetition,
// chroma averaged with rounding, the blocks of an MCU that lie wholly
// outside the image coded as dummy blocks. The plain reference form, and
// the layout and block order the fast form shares with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "job/jpgstate.h"
#include "job/strip_pitch.h"
#include "platform/isa_form.h"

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

// The inline helpers below are named for the form of the file that includes
// them (platform/isa_form.h), as the AVX2 walk compiles them for AVX2.
inline namespace KVJF_FORM {

// How many MCUs from the left a walk may read straight from plane_y: in a
// full strip those wholly inside the image (the plane's rows are then the
// strip's own), in a short one none (its rows below the image are padding
// that only strip_y holds). The others go through strip_y.
inline int32_t mcus_in_plane(const JPGSTATE* job) {
  return job->rows_in_strip == job->strip_height ? job->width / job->strip_height : 0;
}

// Rows rows_made..7 of an 8-row chroma strip as copies of row rows_made - 1:
// the rows below the image repeat its last one.
inline void repeat_last_row_below(uint8_t* strip, int32_t pitch, int32_t rows_made, size_t columns) {
  const uint8_t* last = strip + static_cast<ptrdiff_t>(rows_made - 1) * pitch;
  for (int32_t r = rows_made; r < 8; ++r) std::memcpy(strip + static_cast<ptrdiff_t>(r) * pitch, last, columns);
}

// The row loop of downsample_2x2_precise, shared by its forms:
// row(upper, lower, out) makes one destination row from two plane rows (the
// lower repeating the upper at the image's foot).
template <class Row>
inline void downsample_rows_precise(const uint8_t* plane, uint8_t* destination, int32_t width, int32_t image_rows,
                                    int32_t destination_pitch, size_t columns, Row row) {
  const int32_t chroma_rows = (image_rows + 1) / 2;
  for (int32_t r = 0; r < chroma_rows; ++r) {
    const uint8_t* upper = plane + static_cast<ptrdiff_t>(2 * r) * width;
    const uint8_t* lower = plane + static_cast<ptrdiff_t>(std::min(2 * r + 1, image_rows - 1)) * width;
    row(upper, lower, destination + static_cast<ptrdiff_t>(r) * destination_pitch);
  }
  repeat_last_row_below(destination, destination_pitch, chroma_rows, columns);
}

// The rows of chroma by pairs (intake/strip_precise_simd.h) through
// row(upper, lower, out, columns, width), one form's downsample row.
template <class Row>
inline void downsample_waiting_precise(JPGSTATE* job, int32_t pair, bool upper_alone, Row row) {
  const int32_t width = job->width;
  const int32_t columns = job->mcus_per_row * 8;
  const ptrdiff_t out = static_cast<ptrdiff_t>(pair) * chroma_strip_pitch(job);
  const ptrdiff_t lower = upper_alone ? 0 : width;
  row(job->plane_cb, job->plane_cb + lower, job->strip_cb + out, columns, width);
  row(job->plane_cr, job->plane_cr + lower, job->strip_cr + out, columns, width);
}

}  // namespace KVJF_FORM

// The strip buffers of encode_strip_precise: strip_y from the plane, from
// MCU first_mcu on (those before it are read from the plane), padded to
// whole MCUs; in a colour job strip_cb and strip_cr averaged by `downsample`
// (downsample_2x2_precise or a fast form of it), or, with chroma by pairs,
// completed: the last row of an odd height averaged alone, the rows below
// the image repeating the last one.
using DownsamplePrecise = void (*)(const uint8_t* plane, uint8_t* destination, int32_t width, int32_t image_rows,
                                   int32_t columns, int32_t destination_pitch);
void lay_out_strip_precise(JPGSTATE* job, DownsamplePrecise downsample, int32_t first_mcu);

inline namespace KVJF_FORM {

// The top left of MCU i's luma and its pitch: the plane for the first
// `in_plane` MCUs (mcus_in_plane or 0), strip_y for the others.
struct LumaSource {
  const uint8_t* top;
  int32_t pitch;
};
inline LumaSource luma_of_mcu(const JPGSTATE* job, int32_t i, int32_t in_plane) {
  const int32_t offset = i * job->strip_height;
  if (i < in_plane) return {job->plane_y + offset, job->width};
  return {job->strip_y + offset, luma_strip_pitch(job)};
}

// The blocks of the laid-out strip in coding order: code(top_left, pitch,
// table, component) for a block with image samples, dummy(table, component)
// for one wholly outside the image (no AC, the DC of the block before it).
// The first `in_plane` MCUs' luma is read from the plane (luma_of_mcu).
template <class Code, class Dummy>
void walk_strip_precise(const JPGSTATE* job, int32_t in_plane, Code code, Dummy dummy) {
  if (job->components == 1) {
    for (int32_t i = 0; i < job->mcus_per_row; ++i) {
      const LumaSource luma = luma_of_mcu(job, i, in_plane);
      code(luma.top, luma.pitch, 0, 0);
    }
    return;
  }
  const int32_t chroma_pitch = chroma_strip_pitch(job);
  // The luma blocks that hold image samples: the others of an MCU are dummies.
  const int32_t luma_columns = (job->width + 7) / 8;
  const int32_t luma_rows = (job->rows_in_strip + 7) / 8;
  for (int32_t i = 0; i < job->mcus_per_row; ++i) {
    const LumaSource luma = luma_of_mcu(job, i, in_plane);
    for (int32_t by = 0; by < 2; ++by) {
      for (int32_t bx = 0; bx < 2; ++bx) {
        if (2 * i + bx < luma_columns && by < luma_rows) {
          code(luma.top + static_cast<ptrdiff_t>(8 * by) * luma.pitch + 8 * bx, luma.pitch, 0, 0);
        } else {
          dummy(0, 0);
        }
      }
    }
    code(job->strip_cb + 8 * i, chroma_pitch, 1, 1);
    code(job->strip_cr + 8 * i, chroma_pitch, 1, 2);
  }
}

}  // namespace KVJF_FORM
