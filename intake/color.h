// Colour conversion of scan lines into Y, Cb and Cr samples through
// fixed-point product tables (COLORTABLES, job/color_tables.h).
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// Fills the process-wide tables; once, at process attach.
void build_color_tables();

// Writes job->width samples of one scan line to each plane the job uses.
void convert_row(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                 uint8_t* cr_out);
