// A job record holding just what convert_row reads, and plane rows with
// guard bytes behind them so that a write past the row shows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "intake/color.h"
#include "job/jpgstate.h"

namespace intake_test {

inline constexpr uint8_t guard_value = 0xEE;
inline constexpr size_t guard_bytes = 16;

inline std::unique_ptr<JPGSTATE> conversion_job(int32_t width, int bits, uint16_t components,
                                                const std::vector<RGBQUAD>& palette = {}) {
  auto job = std::make_unique<JPGSTATE>();  // zero-filled, as the job's own record is
  job->width = width;
  job->palette_size = int32_t{1} << bits;
  job->components = components;
  for (size_t i = 0; i < palette.size() && i < 256; ++i) job->palette[i] = palette[i];
  return job;
}

struct PlaneRows {
  std::vector<uint8_t> y, cb, cr;

  explicit PlaneRows(int32_t width)
      : y(static_cast<size_t>(width > 0 ? width : 0) + guard_bytes, guard_value), cb(y), cr(y) {}

  void convert(const JPGSTATE& job, const std::vector<uint8_t>& source) {
    convert_row(&job, source.data(), y.data(), cb.data(), cr.data());
  }
};

inline RGBQUAD quad(uint8_t r, uint8_t g, uint8_t b) { return RGBQUAD{b, g, r, 0}; }

}  // namespace intake_test
