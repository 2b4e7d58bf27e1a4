// Strip assembly: MCU-aligned buffers, chroma subsampling and the walk of a
// strip's blocks, in the plain reference form.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// Codes the strip_height rows now in the planes as one row of MCUs.
int encode_strip(JPGSTATE* job);

// Averages 16 source rows (pitch width) into 8 destination rows of
// ceil(width / 2) samples. image_rows is how many source rows belong to the
// image (16 for a full strip): a destination row whose lower source row lies
// below the image averages its upper row alone.
void downsample_2x2(const uint8_t* source, uint8_t* destination, int32_t width,
                    int32_t destination_pitch, int32_t image_rows);

// One destination row of downsample_2x2 from source column `from` (even)
// on: the average of the upper row alone, or of both.
void downsample_row(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t from, int32_t width,
                    bool upper_alone);
