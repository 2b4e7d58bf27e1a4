// put_bits, row_flush and final_flush on a bare job record.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "stream/bitsink.h"
#include "tests/stream/sink_job.h"

using stream_test::SinkJob;
using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::pair<int32_t, int32_t>>;  // value, count

namespace {

void put_all(SinkJob& sink, const Calls& calls) {
  for (const auto& [value, count] : calls) put_bits(sink.job.get(), value, count);
}

// n finished bytes of 0x12, which is never stuffed.
void put_plain_bytes(SinkJob& sink, int n) {
  for (int i = 0; i < n; ++i) put_bits(sink.job.get(), 0x12, 8);
}

}  // namespace

// One sequence of put_bits calls and the sink state it must leave. The byte being filled is listed
// even when it is still empty, so a sequence ending on a byte boundary has a trailing 0x00.
// bit_pos counts the free bits in that byte: 8 when empty, 5 after three bits.
struct PackingCase {
  const char* name;
  Calls calls;
  Bytes buffered;  // finished bytes, then the byte being filled
  int32_t bit_pos;
};
// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// struct; failures then show the case name instead of a dump of the fields.
void PrintTo(const PackingCase& c, std::ostream* os) { *os << c.name; }

class Packing : public testing::TestWithParam<PackingCase> {};

TEST_P(Packing, BitsLandMostSignificantFirstWithStuffing) {
  const PackingCase& c = GetParam();
  // The longest case needs five bytes, so 64 leave ample room and no case comes near a full
  // buffer.
  SinkJob sink(64);
  put_all(sink, c.calls);
  EXPECT_EQ(sink.buffered(), c.buffered);
  EXPECT_EQ(sink.job->bit_pos, c.bit_pos);
  EXPECT_TRUE(sink.output.write_sizes.empty()) << "put_bits alone never writes";
}

// In FFInsideALongerCode, the four ones and the first four of the next eight complete 0xFF, a 0x00
// is stuffed, and the other four ones open the next byte as 0xF0 with 4 bits free. For the
// negative value, the low two bits of -3 are 01, which land at the top of the byte as 0x40.
INSTANTIATE_TEST_SUITE_P(
    Cases, Packing,
    testing::Values(
        PackingCase{"ThreeBits101", {{5, 3}}, {0xA0}, 5},
        PackingCase{"EightOnesAreStuffed", {{0xFF, 8}}, {0xFF, 0x00, 0x00}, 8},
        PackingCase{"SixteenOnes", {{0xFFFF, 16}}, {0xFF, 0x00, 0xFF, 0x00, 0x00}, 8},
        PackingCase{"NegativeValueSendsItsLowBits", {{-3, 2}}, {0x40}, 6},
        PackingCase{"BitsAboveCountIgnored", {{0x1F05, 4}}, {0x50}, 4},
        PackingCase{"CountZeroOnEmptyByte", {{0x7FFF, 0}}, {0x00}, 8},
        PackingCase{"CountZeroChangesNothing", {{5, 3}, {0x7FFF, 0}}, {0xA0}, 5},
        PackingCase{"FFCompletedAcrossTwoCalls", {{0x1F, 5}, {0x7, 3}}, {0xFF, 0x00, 0x00}, 8},
        PackingCase{"FFCompletedAcrossThreeCalls", {{0x3, 2}, {0, 0}, {0x3, 2}, {0xF, 4}}, {0xFF, 0x00, 0x00}, 8},
        PackingCase{"FFInsideALongerCode", {{0xF, 4}, {0xFF, 8}}, {0xFF, 0x00, 0xF0}, 4},
        PackingCase{"FEIsNotStuffed", {{0xFE, 8}}, {0xFE, 0x00}, 8},
        PackingCase{"SixteenBitsAcrossTwoBytes", {{0x1234, 16}}, {0x12, 0x34, 0x00}, 8}),
    [](const testing::TestParamInfo<PackingCase>& p) { return std::string(p.param.name); });

TEST(Clearing, StaleBytesAreClearedBeforeBitsArePlaced) {
  SinkJob sink(64);
  // Byte 0 is already the byte being filled, so the junk starts at byte 1. The codes are mostly
  // zeros because zero bits merged into an uncleared 0xEE would leave it visible, both in the
  // stuffed byte and in the last, partly filled one.
  std::fill(sink.buffer.begin() + 1, sink.buffer.end(), 0xEE);  // left over from earlier strips
  put_all(sink, {{0, 8}, {0xFF, 8}, {0, 3}});
  EXPECT_EQ(sink.buffered(), (Bytes{0x00, 0xFF, 0x00, 0x00}));
}

TEST(RowFlush, HandsOverFinishedBytesAndKeepsThePendingBits) {
  SinkJob sink(64);  // stride 8, 8 rows: threshold 0
  put_bits(sink.job.get(), 0x5A5, 11);  // 10110100 101
  row_flush(sink.job.get(), 8);
  EXPECT_EQ(sink.output.write_sizes, std::vector<uint32_t>{1});
  EXPECT_EQ(sink.output.bytes, Bytes{0xB4});
  EXPECT_EQ(sink.job->out_len, 0u);
  EXPECT_EQ(sink.job->bit_pos, 5);
  // The pending bits 101 move from the second byte to the front of the buffer, keeping their place
  // at the top of the byte, which is why bit_pos stays 5.
  EXPECT_EQ(sink.buffer[0], 0xA0);

  put_bits(sink.job.get(), 0x1F, 5);  // completes 101 11111 in the same byte
  final_flush(sink.job.get());
  EXPECT_EQ(sink.output.bytes, (Bytes{0xB4, 0xBF, 0x00}));
}

// A row_flush call with a given number of finished bytes. The threshold is out_size minus stride
// times strip_height in unsigned arithmetic, and a write happens only when the finished bytes
// exceed it.
struct ThresholdCase {
  const char* name;
  uint32_t out_size;
  int32_t stride;
  uint16_t strip_height;
  int finished_bytes;
  bool writes;
};
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class RowFlushThreshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(RowFlushThreshold, WritesOnlyWhenTheRoomLeftIsTooSmall) {
  const ThresholdCase& c = GetParam();
  SinkJob sink(c.out_size, c.strip_height);
  put_plain_bytes(sink, c.finished_bytes);
  // One pending bit makes the byte being filled recognisable as 0x80. It must survive whether or
  // not a write happens: at index 0 after one, and still behind the finished bytes otherwise.
  put_bits(sink.job.get(), 1, 1);
  row_flush(sink.job.get(), c.stride);
  if (c.writes) {
    EXPECT_EQ(sink.output.write_sizes, std::vector<uint32_t>{static_cast<uint32_t>(c.finished_bytes)});
    EXPECT_EQ(sink.job->out_len, 0u);
  } else {
    EXPECT_TRUE(sink.output.write_sizes.empty());
    EXPECT_EQ(sink.job->out_len, static_cast<uint32_t>(c.finished_bytes));
  }
  EXPECT_EQ(sink.job->bit_pos, 7);
  EXPECT_EQ(sink.buffer[sink.job->out_len], 0x80);
}

// The half stride pair pins the comparison: 64 - 4 * 8 is 32, so 32 finished bytes stay and 33 go
// out. With threshold 0 and nothing finished there is no write either, so the host gets no empty
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowFlushThreshold,
    testing::Values(ThresholdCase{"RowSizeStrideNothingFinished", 64, 8, 8, 0, false},
                    ThresholdCase{"RowSizeStrideOneFinished", 64, 8, 8, 1, true},
                    ThresholdCase{"ColourStripHeight", 256, 16, 16, 1, true},
                    ThresholdCase{"HalfStrideAtThreshold", 64, 4, 8, 32, false},
                    ThresholdCase{"HalfStridePastThreshold", 64, 4, 8, 33, true},
                    // 64 - 16 * 8 wraps to nearly 2^32: the row top never flushes.
                    ThresholdCase{"StrideAboveRowSize", 64, 16, 8, 40, false}),
    [](const testing::TestParamInfo<ThresholdCase>& p) { return std::string(p.param.name); });

// A code sequence and the bytes final_flush must hand over, which are expected in a single write.
struct EndingCase {
  const char* name;
  Calls calls;
  Bytes written;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class FinalFlush : public testing::TestWithParam<EndingCase> {};

TEST_P(FinalFlush, WritesFinishedBytesAndTheByteBeingFilled) {
  const EndingCase& c = GetParam();
  SinkJob sink(64);
  put_all(sink, c.calls);
  // Taken before the flush, because final_flush, unlike a row_flush that writes, must leave both
  // counters as they were.
  const uint32_t out_len = sink.job->out_len;
  const int32_t bit_pos = sink.job->bit_pos;
  final_flush(sink.job.get());
  EXPECT_EQ(sink.output.write_sizes, std::vector<uint32_t>{static_cast<uint32_t>(c.written.size())});
  EXPECT_EQ(sink.output.bytes, c.written);
  EXPECT_EQ(sink.job->out_len, out_len);
  EXPECT_EQ(sink.job->bit_pos, bit_pos);
}

// The byte being filled goes out even when it holds no bits, so an empty sink still writes one
// 0x00 and a sequence ending on a byte boundary gains one. After a 0xFF that makes two zeros: the
// stuffed byte, then the empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinalFlush,
    testing::Values(EndingCase{"NoBitsAtAll", {}, {0x00}},
                    EndingCase{"ByteBoundaryGetsOneEmptyByte", {{0x12, 8}}, {0x12, 0x00}},
                    EndingCase{"Pending101PadsWithZeroBits", {{5, 3}}, {0xA0}},
                    EndingCase{"StuffedByteThenBoundary", {{0xFF, 8}}, {0xFF, 0x00, 0x00}},
                    EndingCase{"OneBitAfterAByte", {{0x12, 8}, {1, 1}}, {0x12, 0x80}}),
    [](const testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });
