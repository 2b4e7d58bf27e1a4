// Strip assembly of the precise arithmetic, in the plain reference form:
// edges padded by repetition, chroma averaged with rounding, the blocks of
// an MCU that lie wholly outside the image coded as dummy blocks.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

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
