// A strip of one MCU height into MCU-aligned buffers, then its blocks into
// the scan, MCU by MCU from the left.
#include "intake/strip.h"

#include <cstring>

#include "coding/encode_block.h"
#include "coding/fdct.h"
#include "job/strip_pitch.h"

namespace {

// The table index picks the quantiser and both Huffman tables, the component index only the DC
// predictor, so Cb and Cr share table 1 but predict separately. Predictors carry over from block
// to block, so calls must follow scan order.
void code_block(JPGSTATE* job, const uint8_t* top_left, int32_t pitch, int table, int component) {
  load_block(top_left, job->block, pitch);
  encode_block(job->block, job->qtable[table], &job->huff_dc[table], &job->huff_ac[table],
               &job->dc_pred[component], job);
}

}  // namespace

void downsample_row(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t from, int32_t width,
                    bool upper_alone) {
  for (int32_t j = from; j < width; j += 2) {
    // At an odd width the last column has no right neighbour: width 5 makes out[2] from column 4
    // alone.
    const bool pair = j + 1 < width;
    int sum;
    if (upper_alone) {
      sum = pair ? (upper[j] + upper[j + 1]) >> 1 : upper[j];
    } else {
      // The shifts truncate, with no rounding term: 1, 2, 2 and 2 sum to 7 and give 1.
      // downsample_2x2_fast must match this.
      sum = pair ? (upper[j] + upper[j + 1] + lower[j] + lower[j + 1]) >> 2 : (upper[j] + lower[j]) >> 1;
    }
    out[j / 2] = static_cast<uint8_t>(sum);
  }
}

void downsample_2x2(const uint8_t* source, uint8_t* destination, int32_t width,
                    int32_t destination_pitch, int32_t image_rows) {
  for (int32_t r = 0; r < 8; ++r) {
    const uint8_t* upper = source + static_cast<ptrdiff_t>(2 * r) * width;
    // The last image row of an odd height has no partner row: average it alone.
    downsample_row(upper, upper + width, destination + static_cast<ptrdiff_t>(r) * destination_pitch, 0, width,
                   2 * r + 1 == image_rows);
  }
}

int encode_strip(JPGSTATE* job) {
  const int32_t sh = job->strip_height;
  const int32_t width = job->width;
  const int32_t luma_pitch = luma_strip_pitch(job);
  // All strip_height rows are copied, even in a short strip; columns from width on keep what
  // strip_y already held.
  for (int32_t r = 0; r < sh; ++r) {
    std::memcpy(job->strip_y + r * luma_pitch, job->plane_y + r * width, static_cast<size_t>(width));
  }

  if (job->components == 1) {
    for (int32_t i = 0; i < job->mcus_per_row; ++i) code_block(job, job->strip_y + 8 * i, luma_pitch, 0, 0);
    return 0;
  }

  const int32_t chroma_pitch = chroma_strip_pitch(job);
  downsample_2x2(job->plane_cb, job->strip_cb, width, chroma_pitch, job->rows_in_strip);
  downsample_2x2(job->plane_cr, job->strip_cr, width, chroma_pitch, job->rows_in_strip);
  // Counted in the padded pitch: 128 MCUs make 2048 bytes, padded to 2112, so the lower blocks
  // start at 16896.
  const int32_t lower_half = 8 * luma_pitch;
  for (int32_t i = 0; i < job->mcus_per_row; ++i) {
    const uint8_t* y = job->strip_y + 16 * i;
    // Each MCU goes out as four luminance blocks, left to right and top to bottom, then Cb, then
    // Cr.
    code_block(job, y, luma_pitch, 0, 0);
    code_block(job, y + 8, luma_pitch, 0, 0);
    code_block(job, y + lower_half, luma_pitch, 0, 0);
    code_block(job, y + lower_half + 8, luma_pitch, 0, 0);
    code_block(job, job->strip_cb + 8 * i, chroma_pitch, 1, 1);
    code_block(job, job->strip_cr + 8 * i, chroma_pitch, 1, 2);
  }
  return 0;
}
