// Colour conversion of scan lines into Y, Cb and Cr samples through
// fixed-point product tables.
#pragma once

#include <cstdint>

#include "plugin/jpgstate.h"

// Contributions of each channel value to Y, Cb and Cr, in units of 1/128.
struct COLORTABLES {
  int32_t y_b[256];
  int32_t y_g[256];
  int32_t y_r[256];
  int32_t cb_b[256];
  int32_t cb_g[256];
  int32_t cb_r[256];
  int32_t cr_b[256];
  int32_t cr_g[256];
  int32_t cr_r[256];
};

// Fills the process-wide tables; once, at process attach.
void build_color_tables();

// Writes job->width samples of one scan line to each plane the job uses.
void convert_row(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                 uint8_t* cr_out);
