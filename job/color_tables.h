// The colour conversion's product tables, built once per process
// (build_color_tables) and read by every job.
#pragma once

#include <cstdint>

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
