// The jobs of the cancellation tests: a picture delivered in one block
// that the host cancels at a chosen progress call.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/open_job.h"

namespace e2e_test {

using namespace testhost;

struct CancelCase {
  const char* name;
  bool colour;
  int rows_per_report;  // the interval makes every this many rows report
  int cancel_at_call;
};

inline TestBitmap picture(bool colour) {
  auto photo = [](int32_t x, int32_t y) { return photo_like(x, y, 37, 50); };
  if (colour) return make_bgr(37, 50, photo);
  return make_indexed(37, 50, 8, grey_palette(8), [&](int32_t x, int32_t y) { return photo(x, y).g; });
}

// The top rows of a bitmap, as a bitmap of their own.
inline TestBitmap top_rows(const TestBitmap& bitmap, int32_t rows) {
  TestBitmap top = bitmap;
  top.height = rows;
  top.pixels.erase(top.pixels.begin(), top.pixels.end() - static_cast<ptrdiff_t>(rows) * bitmap.stride());
  return top;
}

class Cancel : public testing::TestWithParam<CancelCase> {
 protected:
  void SetUp() override { register_host(); }

  // Delivers the whole image in one block, which the host cancels. Returns
  // the row that was refused.
  int32_t cancel(OpenJob& job, const TestBitmap& bitmap, ProgressRecorder& recorder, XDLPROGRESS& progress) {
    const CancelCase c = GetParam();
    recorder.cancel_at_call = c.cancel_at_call;
    progress = recorder.record(bitmap.stride() * bitmap.height, c.rows_per_report * bitmap.stride() - 1);
    EXPECT_EQ(job.write_rows(bitmap, 0, static_cast<uint32_t>(bitmap.height), &progress), XDL_BLOCK_CANCELLED);
    const int32_t refused = c.rows_per_report * c.cancel_at_call - 1;
    EXPECT_EQ(job.record().rows_in_strip, refused % (c.colour ? 16 : 8));
    return refused;
  }
};

inline auto cancel_cases() {
  return testing::Values(CancelCase{"colour_first_row", true, 1, 1},
                                         CancelCase{"colour_last_row_of_a_strip", true, 4, 8},
                                         CancelCase{"colour_mid_strip", true, 3, 7},
                                         CancelCase{"grey_last_row_of_a_strip", false, 2, 8},
                                         CancelCase{"grey_mid_strip", false, 3, 7});
}

inline std::string cancel_name(const testing::TestParamInfo<CancelCase>& test) { return test.param.name; }

}  // namespace e2e_test
