// A strip can code to more bytes than out_buf holds (busy low-depth images,
// high quality, a stride above the row size). The sink must stay inside the
// buffer and the host must still receive exactly the bytes an unbounded
// buffer would give; only the number and sizes of the writes may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "plugin/job_memory.h"
#include "stream/bitsink.h"
#include "tests/stream/sink_job.h"
#include "tests/support/bitmap.h"
#include "tests/support/jpeg_decode.h"
#include "tests/support/test_host.h"

using namespace testhost;
using stream_test::ReferencePacker;
using stream_test::SinkJob;
using Bytes = std::vector<uint8_t>;

struct SinkRoom {
  const char* name;
  uint32_t out_size;
  int32_t stride;
  uint16_t strip_height;
};
void PrintTo(const SinkRoom& c, std::ostream* os) { *os << c.name; }

class SmallBuffer : public testing::TestWithParam<SinkRoom> {};

// Random codes, a third of them all ones so that stuffed bytes keep landing
// at the end of the buffer, with a row_flush every few codes as the row loop
// makes them.
TEST_P(SmallBuffer, BytesEqualAnUnboundedPackerAndStayInside) {
  const SinkRoom& room = GetParam();
  SinkJob sink(room.out_size, room.strip_height);
  ReferencePacker reference;
  std::mt19937 rng(room.out_size * 31u + static_cast<uint32_t>(room.stride));
  for (int i = 0; i < 4000; ++i) {
    const auto count = static_cast<int32_t>(rng() % 17u);
    const int32_t value = rng() % 3u == 0 ? 0xFFFF : static_cast<int32_t>(rng());
    put_bits(sink.job.get(), value, count);
    reference.put(value, count);
    if (i % 5 == 4) row_flush(sink.job.get(), room.stride);
    ASSERT_LT(sink.job->out_len, room.out_size) << "after code " << i;
    ASSERT_GE(sink.job->bit_pos, 1);
    ASSERT_LE(sink.job->bit_pos, 8);
  }
  final_flush(sink.job.get());
  const Bytes expected = reference.with_last_byte();
  ASSERT_GT(expected.size(), 10u * room.out_size) << "the codes must overflow the buffer";
  EXPECT_EQ(sink.output.bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, SmallBuffer,
    testing::Values(SinkRoom{"Smallest1BitStrip", 32, 4, 8}, SinkRoom{"OddSize", 33, 4, 8},
                    SinkRoom{"GreyRow5", 40, 5, 8}, SinkRoom{"ColourRow3", 48, 3, 16},
                    SinkRoom{"StrideAboveRowSize", 64, 16, 8}, SinkRoom{"HalfStride", 64, 4, 8}),
    [](const testing::TestParamInfo<SinkRoom>& p) { return std::string(p.param.name); });

// The byte being filled may take the last byte of the buffer: a strip that
// fits exactly is not handed over early.
TEST(SmallBufferEdge, ExactlyFullBufferWaitsForTheRowTop) {
  SinkJob sink(32);
  for (int i = 0; i < 31; ++i) put_bits(sink.job.get(), 0x12, 8);
  put_bits(sink.job.get(), 5, 3);
  EXPECT_TRUE(sink.output.write_sizes.empty());
  EXPECT_EQ(sink.job->out_len, 31u);
  row_flush(sink.job.get(), 4);
  EXPECT_EQ(sink.output.write_sizes, std::vector<uint32_t>{31});
  EXPECT_EQ(sink.buffer[0], 0xA0);
}

// A 0xFF in the second-to-last byte needs its stuffed byte and the next
// byte: one more than the buffer holds, so the finished bytes go out now.
TEST(SmallBufferEdge, StuffedByteAtTheEndHandsOverEarly) {
  SinkJob sink(32);
  ReferencePacker reference;
  for (int i = 0; i < 30; ++i) {
    put_bits(sink.job.get(), 0x12, 8);
    reference.put(0x12, 8);
  }
  put_bits(sink.job.get(), 0xFF, 8);
  reference.put(0xFF, 8);
  EXPECT_EQ(sink.output.write_sizes.size(), 1u);
  EXPECT_LT(sink.job->out_len, 32u);
  final_flush(sink.job.get());
  EXPECT_EQ(sink.output.bytes, reference.with_last_byte());
}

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
  RecordingOutput output;
  OptionBlock options;
  options.values["LOSSY_QUALITY"] = quality;
  const Bytes info = bitmap.info();
  int32_t out_word = 0;
  XDLJOB handle = KVXDLbegin_write(&output, recording_procs(), "overflow.jpg",
                                   reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options,
                                   &out_word);
  JobRun run;
  if (handle == nullptr) return run;
  {
    auto* job = static_cast<JPGSTATE*>(GlobalLock(handle));
    run.out_size = job->out_size;
    if (buffer_size) {
      buffer.assign(*buffer_size == 0 ? job->out_size : *buffer_size, 0);
      release_buffer(job->out_buf);
      job->out_buf = buffer.data();
      job->out_size = static_cast<uint32_t>(buffer.size());
    }
    GlobalUnlock(handle);
  }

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
    KVXDLwrite_block(handle, static_cast<uint32_t>(count), stride,
                     rows.data() + static_cast<ptrdiff_t>(bottom_row_in_memory) * stride, &progress);
    const auto* job = static_cast<const JPGSTATE*>(GlobalLock(handle));
    EXPECT_LT(job->out_len, job->out_size);
    GlobalUnlock(handle);
  }
  XDLENDINFO end{};
  KVXDLend_write(handle, &end);
  run.bytes = output.bytes;
  run.write_sizes = output.write_sizes;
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

// With room to spare, the host sees one write per strip, made at the top of
// the row after the strip, and the last strip's bytes in the final flush.
struct StripWritesCase {
  const char* name;
  TestBitmap bitmap;
  uint16_t strip_height;
};
void PrintTo(const StripWritesCase& c, std::ostream* os) { *os << c.name; }

class StripWrites : public testing::TestWithParam<StripWritesCase> {};

TEST_P(StripWrites, OneWritePerStripAtTheNextRowTop) {
  const TestBitmap& b = GetParam().bitmap;
  const int32_t sh = GetParam().strip_height;
  register_host();
  RecordingOutput output;
  OptionBlock options;
  const Bytes info = b.info();
  int32_t out_word = 0;
  XDLJOB job = KVXDLbegin_write(&output, recording_procs(), "strips.jpg",
                                reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options,
                                &out_word);
  ASSERT_NE(job, nullptr);
  XDLPROGRESS progress{};
  for (int32_t top = 0; top < b.height; ++top) {
    reset();
    KVXDLwrite_block(job, 1, b.stride(), b.row_from_top(top), &progress);
    const bool after_a_strip = top > 0 && top % sh == 0;
    ASSERT_EQ(call_log().size(), after_a_strip ? 1u : 0u) << "row " << top;
    if (after_a_strip) {
      EXPECT_EQ(call_log()[0].rfind("write ", 0), 0u) << call_log()[0];
      EXPECT_NE(call_log()[0], "write 0");
    }
  }
  reset();
  XDLENDINFO end{};
  KVXDLend_write(job, &end);
  ASSERT_EQ(call_log().size(), 6u);
  EXPECT_EQ(call_log()[0].rfind("write ", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(call_log().begin() + 1, call_log().end()),
            (std::vector<std::string>{"seek 0 2", "write 2", "write 2", "seek 0 2", "close"}));
  const Decoded d = decode_jpeg(output.bytes);
  ASSERT_TRUE(d.ok) << d.error;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, StripWrites,
    testing::Values(StripWritesCase{"Grey", make_indexed(16, 24, 8, grey_palette(8),
                                                         [](int32_t x, int32_t y) { return 60 + 4 * x + 3 * y; }),
                                    8},
                    StripWritesCase{"Colour", make_bgr(32, 40, [](int32_t x, int32_t y) { return photo_like(x, y, 32, 40); }),
                                    16}),
    [](const testing::TestParamInfo<StripWritesCase>& p) { return std::string(p.param.name); });
