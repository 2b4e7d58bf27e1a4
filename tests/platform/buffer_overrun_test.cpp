// The native global memory hands out exactly the bytes asked for, so that
// AddressSanitizer stops a write one byte past any block: a plain block and
// each working buffer of a begun job.
#include <gtest/gtest.h>

#include <cstdint>

#include "job/jpgstate.h"
#include "job/strip_pitch.h"
#include "tests/support/bitmap.h"
#include "tests/support/open_job.h"

#if defined(__SANITIZE_ADDRESS__)
#define KVJF_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVJF_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Writes the byte just past `size` bytes at `bytes`; volatile, so that the
// compiler cannot drop the store.
void write_one_past(uint8_t* bytes, size_t size) {
  volatile uint8_t* end = bytes + size;
  *end = 0x5A;
}

class OverrunSeen : public testing::Test {
 protected:
  void SetUp() override {
#ifndef KVJF_ADDRESS_SANITIZER
    GTEST_SKIP() << "only an AddressSanitizer build can see an overrun";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(OverrunSeen, OnePastAGlobalBlock) {
  for (SIZE_T size : {SIZE_T{1}, SIZE_T{7}, SIZE_T{64}, SIZE_T{4097}}) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    write_one_past(bytes, size - 1);  // the last byte is the block's own
    EXPECT_DEATH(write_one_past(bytes, size), "heap-buffer-overflow") << size << " bytes";
    GlobalUnlock(block);
    GlobalFree(block);
  }
}

struct JobBuffer {
  const char* name;
  uint8_t* JPGSTATE::*field;
  size_t (*size)(const JPGSTATE&);
};

const JobBuffer job_buffers[] = {
    {"out_buf", &JPGSTATE::out_buf, [](const JPGSTATE& j) { return size_t(j.out_size); }},
    {"plane_y", &JPGSTATE::plane_y,
     [](const JPGSTATE& j) { return size_t(j.width) * j.strip_height * j.components; }},
    {"strip_y", &JPGSTATE::strip_y, [](const JPGSTATE& j) { return size_t(luma_strip_pitch(&j)) * j.strip_height; }},
    {"strip_cb", &JPGSTATE::strip_cb, [](const JPGSTATE& j) { return size_t(chroma_strip_pitch(&j)) * 8 * 2; }},
};

TEST_F(OverrunSeen, OnePastEachWorkingBufferOfAJob) {
  // 37 pixels: no side a multiple of the block size, so no buffer size is
// round; 2048 pixels grey: strip pitches padded past a 2 KiB multiple.
  const testhost::TestBitmap bitmaps[] = {
      testhost::make_bgr(37, 5, [](int32_t x, int32_t y) { return testhost::Rgb{uint8_t(x), uint8_t(y), 9}; }),
      testhost::make_indexed(2048, 3, 8, testhost::grey_palette(8), [](int32_t x, int32_t y) { return (x + y) % 256; }),
  };
  for (const testhost::TestBitmap& bitmap : bitmaps) {
    testhost::OpenJob job(bitmap);
    ASSERT_TRUE(job.begun());
    const JPGSTATE record = job.record();
    for (const JobBuffer& buffer : job_buffers) {
      uint8_t* bytes = record.*buffer.field;
      ASSERT_NE(bytes, nullptr) << buffer.name;
      EXPECT_DEATH(write_one_past(bytes, buffer.size(record)), "heap-buffer-overflow")
          << buffer.name << " of a " << bitmap.width << "-pixel row";
    }
  }
}

}  // namespace
