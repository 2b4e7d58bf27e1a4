// The files of the extra-rows tests (the same as without the extra rows)
// decode to the height their header announces.
#include <gtest/gtest.h>

#include "tests/intake/extra_rows_cases.h"
#include "tests/support/encode.h"
#include "tests/support/jpeg_decode.h"

using namespace testhost;
using namespace intake_test;

namespace {

class ExtraRowsDecode : public testing::TestWithParam<ExtraRowsCase> {
 protected:
  void SetUp() override { register_host(); }
};

TEST_P(ExtraRowsDecode, AtTheAnnouncedHeight) {
  const ExtraRowsCase c = GetParam();
  const Decoded d = decode_jpeg(encode(picture(c.bits, c.height)).bytes);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.warnings, 0);
  EXPECT_EQ(d.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtraRowsDecode, extra_rows_cases(), extra_rows_name);

}  // namespace
