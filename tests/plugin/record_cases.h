// The bitmaps of the job-record tests and what begin makes of each, and a
// lock on a job's record for as long as a test looks at it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job/jpgstate.h"
#include "platform/win_services.h"
#include "tests/support/bitmap.h"

namespace plugin_test {

using testhost::grey_palette;

// The record pinned for as long as the test looks at it.
class LockedRecord {
 public:
  explicit LockedRecord(XDLJOB job) : job_(job), record_(static_cast<JPGSTATE*>(GlobalLock(job))) {}
  ~LockedRecord() { GlobalUnlock(job_); }
  LockedRecord(const LockedRecord&) = delete;
  LockedRecord& operator=(const LockedRecord&) = delete;
  const JPGSTATE* operator->() const { return record_; }
  const JPGSTATE& operator*() const { return *record_; }

 private:
  XDLJOB job_;
  const JPGSTATE* record_;
};

inline std::vector<RGBQUAD> black_and_white() { return {{0, 0, 0, 0}, {255, 255, 255, 0}}; }

// Grey everywhere but one entry, which no pixel need use.
inline std::vector<RGBQUAD> grey_but(int coloured_index) {
  std::vector<RGBQUAD> p = grey_palette(8);
  p[static_cast<size_t>(coloured_index)].rgbRed = 201;
  return p;
}

// Grey, with rubbish in rgbReserved, which is not looked at.
inline std::vector<RGBQUAD> grey_with_reserved_bytes() {
  std::vector<RGBQUAD> p = grey_palette(8);
  for (size_t i = 0; i < p.size(); ++i) p[i].rgbReserved = static_cast<BYTE>(i * 7 + 1);
  return p;
}

struct RecordCase {
  const char* name;
  uint16_t bits;
  int32_t width;
  std::vector<RGBQUAD> palette;
  uint32_t clr_used;  // biClrUsed, which the component choice ignores
  uint16_t components;
  uint16_t strip_height;
  uint32_t out_size;
  int32_t mcus_per_row;
  uint32_t plane_block;
  uint32_t strip_y_block;
  uint32_t strip_cb_block;
  int32_t palette_size;
};
inline void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

inline auto record_cases() {
  return testing::Values(
      // Rows of 60 bytes; 16 x 16 x 2 strip_y; 2 x 128 for the chrominance strips.
      RecordCase{"Bgr24Width20", 24, 20, {}, 0, 3, 16, 960, 2, 960, 512, 256, 16777216},
      // Rows of 16 bytes; 13 MCUs of 8.
      RecordCase{"BlackWhite1BitWidth100", 1, 100, black_and_white(), 0, 1, 8, 128, 13, 800, 832, 1664, 2},
      // Rows of 20 bytes.
      RecordCase{"Grey4BitWidth33", 4, 33, grey_palette(4), 0, 1, 8, 160, 5, 264, 320, 640, 16},
      RecordCase{"ReservedBytesIgnored", 8, 8, grey_with_reserved_bytes(), 0, 1, 8, 64, 1, 64, 64, 128, 256},
      // The coloured entry 200 lies beyond the 16 entries biClrUsed names.
      RecordCase{"ColouredEntryBeyondClrUsed", 8, 17, grey_but(200), 16, 3, 16, 320, 2, 816, 512, 256, 256},
      RecordCase{"BlackAndRed1Bit", 1, 9, {{0, 0, 0, 0}, {0, 0, 255, 0}}, 0, 3, 16, 64, 1, 432, 256, 128, 2},
      RecordCase{"BlueDiffersOnly", 1, 9, {{0, 0, 0, 0}, {9, 8, 8, 0}}, 0, 3, 16, 64, 1, 432, 256, 128, 2});
}

inline std::string record_case_name(const testing::TestParamInfo<RecordCase>& p) { return p.param.name; }

}  // namespace plugin_test
