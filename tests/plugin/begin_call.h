// One KVXDLbegin_write call with everything the host passes recorded, for
// the tests of how a job begins and what it refuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/jpgstate.h"
#include "tests/support/bitmap.h"
#include "tests/support/test_host.h"

namespace plugin_test {

// out_word before the call: a value the plug-in never stores.
inline constexpr int32_t untouched_out_word = -4711;

struct BeginCall {
  testhost::RecordingOutput output;
  testhost::OptionBlock options;
  std::string name = "begin.jpg";
  int32_t out_word = untouched_out_word;
  XDLJOB job = nullptr;

  // KVXDLbegin_write on the header and palette in `info`.
  XDLJOB begin(const std::vector<uint8_t>& info);
  XDLJOB begin(const testhost::TestBitmap& bitmap) { return begin(bitmap.info()); }
  // KVXDLend_write when a job was begun.
  void end();
};

// The header of a bitmap with no pixels behind it: only begin reads it.
std::vector<uint8_t> bitmap_info(int32_t width, int32_t height, uint16_t bits,
                                 std::vector<RGBQUAD> palette = {});

// The seven writes of a greyscale header, as call log lines.
std::vector<std::string> grey_header_writes();

}  // namespace plugin_test
