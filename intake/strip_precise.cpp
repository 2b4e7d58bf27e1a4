// A strip of one MCU height into MCU-aligned buffers, padded the way the
// standard libraries pad (the last column and the last row repeated), then
// its blocks into the scan, MCU by MCU from the left.
#include "intake/strip_precise.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "coding/encode_block.h"
#include "coding/fdct.h"

namespace {

// Sample c of a row of `width` samples, the last one standing in for those past it.
int sample(const uint8_t* row, int32_t width, int32_t c) { return row[std::min(c, width - 1)]; }

// Every row of strip_y from column `from` on: the plane's row (the last
// image row for rows below the image), its last sample repeated out to the
// width of whole MCUs.
void lay_out_luma(JPGSTATE* job, int32_t image_rows, int32_t from) {
  const int32_t width = job->width;
  const int32_t pitch = luma_strip_pitch(job);
  const int32_t aligned = job->mcus_per_row * job->strip_height;
  for (int32_t r = 0; r < job->strip_height; ++r) {
    const uint8_t* source = job->plane_y + static_cast<ptrdiff_t>(std::min(r, image_rows - 1)) * width;
    uint8_t* row = job->strip_y + static_cast<ptrdiff_t>(r) * pitch;
    if (from < width) std::memcpy(row + from, source + from, static_cast<size_t>(width - from));
    const int32_t fill_from = std::max(from, width);
    std::memset(row + fill_from, source[width - 1], static_cast<size_t>(aligned - fill_from));
  }
}

void code_block(JPGSTATE* job, const uint8_t* top_left, int32_t pitch, int table, int component) {
  load_block(top_left, job->block, pitch);
  encode_block_precise(job->block, job->qtable[table], &job->huff_dc[table], &job->huff_ac[table],
                       &job->dc_pred[component], job);
}

// A block of the MCU that lies wholly outside the image: no AC, and the DC
// of the block coded before it (the predictor), so it costs a zero
// difference and an end of block.
void code_dummy_block(JPGSTATE* job, int table, int component) {
  std::fill(job->block, job->block + 64, 0);
  job->block[0] = job->dc_pred[component];
  code_coefficients(job->block, &job->huff_dc[table], &job->huff_ac[table], &job->dc_pred[component], job);
}

}  // namespace

void downsample_row_precise(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t from, int32_t columns,
                            int32_t width) {
  for (int32_t k = from; k < columns; ++k) {
    const int bias = (k & 1) == 0 ? 1 : 2;
    const int32_t j = 2 * k;
    const int sum = sample(upper, width, j) + sample(upper, width, j + 1) + sample(lower, width, j) +
                    sample(lower, width, j + 1);
    out[k] = static_cast<uint8_t>((sum + bias) >> 2);
  }
}

void downsample_2x2_precise(const uint8_t* plane, uint8_t* destination, int32_t width, int32_t image_rows,
                            int32_t columns, int32_t destination_pitch) {
  downsample_rows_precise(plane, destination, width, image_rows, destination_pitch, static_cast<size_t>(columns),
                          [&](const uint8_t* upper, const uint8_t* lower, uint8_t* out) {
                            downsample_row_precise(upper, lower, out, 0, columns, width);
                          });
}

void lay_out_strip_precise(JPGSTATE* job, DownsamplePrecise downsample, int32_t first_mcu) {
  const int32_t image_rows = job->rows_in_strip;
  lay_out_luma(job, image_rows, first_mcu * job->strip_height);
  if (job->components == 1) return;
  const int32_t chroma_pitch = chroma_strip_pitch(job);
  const int32_t chroma_columns = job->mcus_per_row * 8;
  if (job->stages.downsample_waiting == nullptr) {
    downsample(job->plane_cb, job->strip_cb, job->width, image_rows, chroma_columns, chroma_pitch);
    downsample(job->plane_cr, job->strip_cr, job->width, image_rows, chroma_columns, chroma_pitch);
    return;
  }
  if (image_rows % 2 == 1) job->stages.downsample_waiting(job, image_rows / 2, true);
  const int32_t chroma_rows = (image_rows + 1) / 2;
  for (uint8_t* strip : {job->strip_cb, job->strip_cr}) {
    repeat_last_row_below(strip, chroma_pitch, chroma_rows, static_cast<size_t>(chroma_columns));
  }
}

int encode_strip_precise(JPGSTATE* job) {
  lay_out_strip_precise(job, downsample_2x2_precise, 0);
  walk_strip_precise(
      job, 0,
      [job](const uint8_t* top_left, int32_t pitch, int table, int component) {
        code_block(job, top_left, pitch, table, component);
      },
      [job](int table, int component) { code_dummy_block(job, table, component); });
  return 0;
}
