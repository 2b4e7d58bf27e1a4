/*
 * Builds the byte strings, sample bitmaps and finished jobs that the header tests compare. The
 * bitmaps are uniform mid-grey, so only size and format vary between them. Jobs register the host
 * first and then go through testhost::encode, while the table helper calls scale_qtables directly
 * on a fresh job record.
 */
#include "tests/stream/header_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "job/jpgstate.h"
#include "stream/header.h"

namespace stream_test {

Bytes be16(uint32_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)}; }

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void expect_fields(const Bytes& stream, const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    // Fatal, so no iterator is formed past the end of a short stream. It leaves only this
    // function: later fields go unchecked, but the calling test continues.
    ASSERT_LE(f.offset + f.bytes.size(), stream.size()) << f.name;
    const Bytes actual(stream.begin() + static_cast<ptrdiff_t>(f.offset),
                       stream.begin() + static_cast<ptrdiff_t>(f.offset + f.bytes.size()));
    EXPECT_EQ(actual, f.bytes) << f.name << " at offset " << f.offset;
  }
}

testhost::TestBitmap grey_bitmap(int32_t width, int32_t height) {
  return testhost::make_indexed(width, height, 8, testhost::grey_palette(8), [](int32_t, int32_t) { return 128; });
}

testhost::TestBitmap colour_bitmap(int32_t width, int32_t height) {
  return testhost::make_bgr(width, height, [](int32_t, int32_t) { return testhost::Rgb{128, 128, 128}; });
}

testhost::Encoded header_and_trailer(const testhost::TestBitmap& bitmap) {
  testhost::register_host();
  testhost::EncodeOptions options;
  // With no block list either, encode makes no write call between begin and end.
  options.rows = false;
  return testhost::encode(bitmap, options);
}

testhost::Encoded whole_job(const testhost::TestBitmap& bitmap, const std::string& quality) {
  testhost::register_host();
  return testhost::encode(bitmap, testhost::at_quality(quality));
}

std::array<std::array<uint8_t, 64>, 2> scaled_by_plugin(int32_t quality) {
  auto job = std::make_unique<JPGSTATE>();
  // A negative quality wraps here: -5 arrives as 4294967291.
  scale_qtables(job.get(), static_cast<uint32_t>(quality));
  std::array<std::array<uint8_t, 64>, 2> out{};
  std::copy_n(job->qtable[0], 64, out[0].begin());
  std::copy_n(job->qtable[1], 64, out[1].begin());
  return out;
}

}  // namespace stream_test
