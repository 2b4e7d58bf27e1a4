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

#include "stream/bitsink.h"
#include "tests/stream/sink_job.h"
#include "tests/stream/strip_pictures.h"
#include "tests/support/bitmap.h"
#include "tests/support/open_job.h"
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
  OpenJob job(b.info(), std::nullopt, "strips.jpg");
  ASSERT_TRUE(job.begun());
  XDLPROGRESS progress{};
  for (int32_t top = 0; top < b.height; ++top) {
    reset();
    job.write_rows(b, top, 1, &progress);
    const bool after_a_strip = top > 0 && top % sh == 0;
    ASSERT_EQ(call_log().size(), after_a_strip ? 1u : 0u) << "row " << top;
    if (after_a_strip) {
      EXPECT_EQ(call_log()[0].rfind("write ", 0), 0u) << call_log()[0];
      EXPECT_NE(call_log()[0], "write 0");
    }
  }
  reset();
  job.end();
  ASSERT_EQ(call_log().size(), 6u);
  EXPECT_EQ(call_log()[0].rfind("write ", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(call_log().begin() + 1, call_log().end()),
            (std::vector<std::string>{"seek 0 2", "write 2", "write 2", "seek 0 2", "close"}));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, StripWrites,
    testing::Values(StripWritesCase{"Grey", stream_test::strip_picture_grey(), 8},
                    StripWritesCase{"Colour", stream_test::strip_picture_colour(), 16}),
    [](const testing::TestParamInfo<StripWritesCase>& p) { return std::string(p.param.name); });
