// The precise quantiser's form of one quantisation table (its arithmetic is
// described in coding/quantize_precise_sse2.h), derived once when a job
// begins and kept in the job record.
#pragma once

#include <cstdint>

// For each coefficient, row-major: 4q, R and 2^(32 - t).
struct PreciseQuantTable {
  int16_t half[64];
  uint16_t reciprocal[64];
  uint16_t scale[64];
};
