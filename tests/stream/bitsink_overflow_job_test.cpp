// Whole jobs whose strips code to more bytes than out_buf holds, with out_buf
// swapped for a heap buffer of a chosen size (which the native stand-in's
// GlobalHandle does not know, so releasing it is a no-op there): the host
// still receives exactly the bytes an unbounded buffer gives, and a decoder
// reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "plugin/job_memory.h"
#include "tests/stream/strip_pictures.h"
#include "tests/support/bitmap.h"
#include "tests/support/encode.h"
#include "tests/support/jpeg_decode.h"
#include "tests/support/open_job.h"
#include "tests/support/test_host.h"

using namespace testhost;
using Bytes = std::vector<uint8_t>;

namespace {

struct JobRun {
  Bytes bytes;
  std::vector<uint32_t> write_sizes;
  uint32_t out_size = 0;  // the size the job chose for out_buf
};

// One job through the exports, rows handed over in blocks of 5 with the given
// stride (at least the row size; the gap is filled with junk). With
// buffer_size, out_buf is swapped for a plain heap buffer of that many bytes
// (0: the job's own out_size, exactly, so that AddressSanitizer sees a
// one-byte overrun).
JobRun run_job(const TestBitmap& bitmap, const std::string& quality, int32_t stride,
               std::optional<uint32_t> buffer_size, Bytes& buffer) {
  register_host();
  OpenJob job(bitmap.info(), quality, "overflow.jpg");
  JobRun run;
  if (!job.begun()) return run;
  job.edit_record([&](JPGSTATE& record) {
    run.out_size = record.out_size;
    if (!buffer_size) return;
    buffer.assign(*buffer_size == 0 ? record.out_size : *buffer_size, 0);
    release_buffer(record.out_buf);
    record.out_buf = buffer.data();
    record.out_size = static_cast<uint32_t>(buffer.size());
  });

  const auto row_bytes = static_cast<size_t>(bitmap.stride());
  Bytes rows(static_cast<size_t>(stride) * static_cast<size_t>(bitmap.height), 0xA5);
  for (int32_t r = 0; r < bitmap.height; ++r) {  // bottom row first, as in memory
    std::copy_n(bitmap.pixels.begin() + static_cast<ptrdiff_t>(r * row_bytes), row_bytes,
                rows.begin() + static_cast<ptrdiff_t>(r) * stride);
  }
  XDLPROGRESS progress{};
  for (int32_t top = 0; top < bitmap.height; top += 5) {
    const int32_t count = std::min(5, bitmap.height - top);
    const int32_t bottom_row_in_memory = bitmap.height - top - count;
    job.write(rows.data() + static_cast<ptrdiff_t>(bottom_row_in_memory) * stride, static_cast<uint32_t>(count),
              stride, &progress);
    const JPGSTATE record = job.record();
    EXPECT_LT(record.out_len, record.out_size);
  }
  run.bytes = job.end();
  run.write_sizes = job.output.write_sizes;
  return run;
}

constexpr uint32_t unbounded = 1u << 20;

TestBitmap random_1bit(int32_t width, int32_t height) {
  std::mt19937 rng(7);
  return make_indexed(width, height, 1, grey_palette(1), [&](int32_t, int32_t) { return int(rng() & 1u); });
}

TestBitmap detailed_grey(int32_t width, int32_t height) {
  return make_indexed(width, height, 8, grey_palette(8),
                      [](int32_t x, int32_t y) { return (x * 37 + y * 91 + x * y * 13) % 256; });
}

size_t coded_bytes(const JobRun& run, size_t header) { return run.bytes.size() - header - 4; }

}  // namespace

TEST(JobOverflow, Busy1BitImageAtQuality100) {
  const TestBitmap b = random_1bit(64, 32);
  Bytes exact, large, none;
  const JobRun bounded = run_job(b, "100", b.stride(), 0u, exact);
  const JobRun reference = run_job(b, "100", b.stride(), unbounded, large);
  const JobRun own_buffer = run_job(b, "100", b.stride(), std::nullopt, none);
  ASSERT_FALSE(reference.bytes.empty());
  // Four strips, and together they code to far more than four buffers.
  ASSERT_GT(coded_bytes(reference, 328), 4u * bounded.out_size);
  EXPECT_EQ(reference.write_sizes.size(), 7u + 1u + 2u) << "one write of all the coded data";
  EXPECT_EQ(bounded.bytes, reference.bytes);
  EXPECT_EQ(own_buffer.bytes, reference.bytes);
  const Decoded d = decode_jpeg(bounded.bytes);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.warnings, 0);
}

TEST(JobOverflow, StrideAboveTheRowSize) {
  const TestBitmap b = detailed_grey(40, 40);
  const int32_t wide = 2 * b.stride();
  Bytes exact, large, none, normal_buffer;
  const JobRun bounded = run_job(b, "95", wide, 0u, exact);
  const JobRun reference = run_job(b, "95", b.stride(), unbounded, large);
  const JobRun own_buffer = run_job(b, "95", wide, std::nullopt, none);
  const JobRun normal = run_job(b, "95", b.stride(), std::nullopt, normal_buffer);
  ASSERT_FALSE(reference.bytes.empty());
  ASSERT_GT(coded_bytes(reference, 328), bounded.out_size) << "row tops never flush here";
  EXPECT_EQ(bounded.bytes, reference.bytes);
  EXPECT_EQ(own_buffer.bytes, reference.bytes);
  EXPECT_EQ(normal.bytes, reference.bytes);
}

// The pictures of the strip-write tests decode.
TEST(StripWritesDecode, PicturesDecode) {
  for (const TestBitmap& b : {stream_test::strip_picture_grey(), stream_test::strip_picture_colour()}) {
    register_host();
    const Decoded d = decode_jpeg(encode(b, at_quality("75")).bytes);
    ASSERT_TRUE(d.ok) << d.error;
  }
}
