// Whole files through the exported procedures, read back by libjpeg-turbo.
#include <gtest/gtest.h>

#include "tests/support/encode.h"
#include "tests/support/jpeg_decode.h"

using namespace testhost;

TEST(Decode, ColourPhotoDecodesCleanly) {
  register_host();
  TestBitmap b = make_bgr(100, 37, [](int32_t x, int32_t y) { return photo_like(x, y, 100, 37); });
  Encoded e = encode(b);
  ASSERT_TRUE(e.begun);
  Decoded d = decode_jpeg(e.bytes);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.warnings, 0);
  EXPECT_EQ(d.width, 100);
  EXPECT_EQ(d.height, 37);
  EXPECT_EQ(d.components, 3);
  EXPECT_GT(psnr(b, d), 27.0);  // measured 27.5 dB at the default quality, 75
  EXPECT_EQ(e.file_size, e.bytes.size());
}
