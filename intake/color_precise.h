// Colour conversion of the precise arithmetic: the JFIF equations in 16-bit
// fixed point with a rounding half, luma over the full range 0..255.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// Y, Cb and Cr of one pixel, each rounded; a grey pixel (R = G = B = v)
// gives Y = v and Cb = Cr = 128.
struct PreciseSamples {
  uint8_t y, cb, cr;
};
PreciseSamples precise_samples(int r, int g, int b);

// Writes job->width samples of one scan line to each plane the job uses. In
// a greyscale job (an all-grey palette) each Y is the grey level itself.
void convert_row_precise(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                         uint8_t* cr_out);
