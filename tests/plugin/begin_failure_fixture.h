// What the tests of a failing KVXDLbegin_write share: a fixture that
// registers the recording host, the one error it expects, and the bitmaps
// begin must refuse.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/begin_call.h"
#include "tests/support/attach.h"

namespace plugin_test {

using namespace testhost;

class BeginFailure : public testing::Test {
 protected:
  void SetUp() override {
    register_host();
    reset();
  }

  static void expect_one_error(int32_t code, const BeginCall& call) {
    ASSERT_EQ(error_calls().size(), 1u);
    const ErrorCall& e = error_calls()[0];
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.instance, test_instance);
    EXPECT_STREQ(e.module, "KVJFWRIT.KXF");
    EXPECT_EQ(e.name, call.name.c_str()) << "the host's own name address";
  }
};

struct BitmapCase {
  const char* name;
  int32_t width;
  int32_t height;
  uint16_t bits;
};
inline void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }
inline std::string bitmap_case_name(const testing::TestParamInfo<BitmapCase>& p) { return p.param.name; }

inline auto unencodable_bitmaps() {
  return testing::Values(BitmapCase{"Depth16", 16, 16, 16}, BitmapCase{"Depth32", 16, 16, 32},
                         BitmapCase{"Depth2", 16, 16, 2}, BitmapCase{"Depth0", 16, 16, 0},
                         BitmapCase{"Width0", 0, 16, 24}, BitmapCase{"WidthNegative", -16, 16, 24},
                         BitmapCase{"Width65536", 65536, 16, 8}, BitmapCase{"Height0", 16, 0, 24},
                         BitmapCase{"HeightNegativeTopDown", 16, -16, 24}, BitmapCase{"Height65536", 16, 65536, 8});
}

// Results of the host's open other than 1 (only 1 means open).
inline auto failed_opens() { return testing::Values(0, 2, -1); }

}  // namespace plugin_test
