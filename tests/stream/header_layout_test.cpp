// The header segments as the host receives them: every field at its
// offset and the size of every write, against the tables of an independent
// encoder (libjpeg-turbo, tests/stream/annex_k_reference.h).
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>

#include "tests/stream/annex_k_reference.h"
#include "tests/stream/header_fields.h"

using namespace testhost;
using namespace stream_test;

namespace {

// The length 0x43 is 67: two length bytes, one table byte and 64 values. The marker brings the
// segment to 69 bytes.
Bytes dqt(uint8_t table, const std::array<uint8_t, 64>& values) {
  return join({{0xFF, 0xDB, 0x00, 0x43, table}, Bytes(values.begin(), values.end())});
}

// The length counts itself (2), the class and id byte (1), the 16 code counts and the values.
// Twelve DC values give 31, a 33-byte segment with its marker; 162 AC values give 181 and 183
// bytes.
Bytes dht(uint8_t class_and_id, const stream_test::HuffmanList& list) {
  return join({{0xFF, 0xC4}, be16(static_cast<uint32_t>(3 + 16 + list.huffval.size())), {class_and_id},
               list.bits, list.huffval});
}

// A whole header, field by field, each at its fixed offset.
std::vector<Field> expected_layout(int components, uint16_t width, uint16_t height, Bytes x_density,
                                   Bytes y_density, int32_t quality) {
  const auto q = stream_test::scaled_tables(quality);
  std::vector<Field> f = {
      {0, {0xFF, 0xD8}, "SOI"},
      {2, {0xFF, 0xE0}, "APP0 marker"},
      {4, {0x00, 0x10}, "APP0 length"},
      {6, {0x4A, 0x46, 0x49, 0x46, 0x00}, "JFIF identifier"},
      {11, {0x01, 0x02}, "JFIF version"},
      {13, {0x01}, "density unit"},
      {14, x_density, "horizontal density"},
      {16, y_density, "vertical density"},
      {18, {0x00, 0x00}, "thumbnail size"},
      {20, {0xFF, 0xC0}, "SOF0 marker"},
      {24, {0x08}, "sample precision"},
      {25, be16(height), "number of lines"},
      {27, be16(width), "samples per line"},
      {29, {static_cast<uint8_t>(components)}, "number of components"},
  };
  // The SOF0 length is 8 plus 3 per component, here 11, so the quantisation table starts at 33.
  // The later offsets add up segment sizes: 33 + 69 = 102, + 33 = 135, + 183 = 318, and the 10
  // bytes of SOS end at 328.
  if (components == 1) {
    f.insert(f.end(), {
        {22, {0x00, 0x0B}, "SOF0 length"},
        {30, {0x01, 0x11, 0x00}, "component 1"},
        {33, dqt(0, q[0]), "DQT luminance"},
        {102, dht(0x00, stream_test::dc_list(0)), "DHT DC luminance"},
        {135, dht(0x10, stream_test::ac_list(0)), "DHT AC luminance"},
        {318, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}, "SOS"},
    });
  } else {
    // Two more components move the first table from 33 to 39. Both DC tables come before both AC
    // tables, and the offsets depend on that order: 177 + 33 = 210, + 33 = 243, + 183 = 426, + 183
    // = 609.
    f.insert(f.end(), {
        {22, {0x00, 0x11}, "SOF0 length"},
        {30, {0x01, 0x22, 0x00}, "component 1 (Y)"},
        {33, {0x02, 0x11, 0x01}, "component 2 (Cb)"},
        {36, {0x03, 0x11, 0x01}, "component 3 (Cr)"},
        {39, dqt(0, q[0]), "DQT luminance"},
        {108, dqt(1, q[1]), "DQT chrominance"},
        {177, dht(0x00, stream_test::dc_list(0)), "DHT DC luminance"},
        {210, dht(0x01, stream_test::dc_list(1)), "DHT DC chrominance"},
        {243, dht(0x10, stream_test::ac_list(0)), "DHT AC luminance"},
        {426, dht(0x11, stream_test::ac_list(1)), "DHT AC chrominance"},
        {609, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}, "SOS"},
    });
  }
  return f;
}

// Every byte of the header belongs to exactly one field.
size_t covered_length(const std::vector<Field>& fields) {
  // One flag per byte, grown to the end of the furthest field, so fields need not come in offset
  // order: the SOF0 length at 22 is appended after the field at 29.
  std::vector<bool> seen;
  for (const Field& f : fields) {
    if (seen.size() < f.offset + f.bytes.size()) seen.resize(f.offset + f.bytes.size());
    for (size_t i = f.offset; i < f.offset + f.bytes.size(); ++i) {
      EXPECT_FALSE(seen[i]) << "byte " << i << " in two fields";
      seen[i] = true;
    }
  }
  // A flag added by a resize but never set marks a gap. The size returned is the end of the
  // furthest field.
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "byte " << i << " in no field";
  return seen.size();
}

}  // namespace

struct LayoutCase {
  const char* name;
  int components;
  std::vector<uint32_t> header_writes;
  size_t header_length;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class HeaderLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(HeaderLayout, EveryFieldAtItsOffsetInTheExpectedWrites) {
  const LayoutCase& c = GetParam();
  // 0x123 by 0x456 and distinct densities, so that a swapped or
  // byte-reversed field cannot pass.
  TestBitmap b = c.components == 1 ? grey_bitmap(0x123, 0x456) : colour_bitmap(0x123, 0x456);
  b.x_ppm = 2835;   // 72 dpi
  b.y_ppm = 11811;  // 300 dpi
  const Encoded s = header_and_trailer(b);

  // The job sets no quality option, and its tables are expected to be those of quality 75.
  const std::vector<Field> layout =
      expected_layout(c.components, 0x123, 0x456, {0x00, 0x48}, {0x01, 0x2C}, 75);
  EXPECT_EQ(covered_length(layout), c.header_length);
  expect_fields(s.bytes, layout);

  // Header writes, the single empty byte of a job without rows, the trailer.
  std::vector<uint32_t> writes = c.header_writes;
  writes.insert(writes.end(), {1, 2, 2});
  EXPECT_EQ(s.write_sizes, writes);
  EXPECT_EQ(std::accumulate(c.header_writes.begin(), c.header_writes.end(), size_t{0}), c.header_length);
  // Fatal, because the index and the end() - 4 iterator below rely on this size.
  ASSERT_EQ(s.bytes.size(), c.header_length + 1 + 4);
  EXPECT_EQ(s.bytes[c.header_length], 0x00);
  EXPECT_EQ(Bytes(s.bytes.end() - 4, s.bytes.end()), trailer);
  EXPECT_EQ(s.file_size, s.bytes.size());
}

// The first write joins SOI, APP0 and SOF0: 2 + 18 + 13 = 33 bytes for grey, 2 + 18 + 19 = 39 for
// colour. Each Huffman table takes two writes, 21 bytes up to its code counts and then its values.
INSTANTIATE_TEST_SUITE_P(
    Jobs, HeaderLayout,
    testing::Values(LayoutCase{"grey", 1, {33, 69, 21, 12, 21, 162, 10}, 328},
                    LayoutCase{"colour", 3, {39, 69, 69, 21, 12, 21, 12, 21, 162, 21, 162, 14}, 623}),
    [](const testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

// The reference lists themselves, against the counts T.81 K.3 to K.6 give.
TEST(ReferenceLists, HuffmanListsHaveTheStandardCounts) {
  const auto count = [](const stream_test::HuffmanList& l) {
    return std::accumulate(l.bits.begin(), l.bits.end(), size_t{0});
  };
  EXPECT_EQ(count(stream_test::dc_list(0)), 12u);
  EXPECT_EQ(count(stream_test::dc_list(1)), 12u);
  EXPECT_EQ(count(stream_test::ac_list(0)), 162u);
  EXPECT_EQ(count(stream_test::ac_list(1)), 162u);
  // Both AC lists total 162 codes, so the sums cannot tell them apart; the number of 16-bit codes
  // can, 125 against 119.
  EXPECT_EQ(stream_test::ac_list(0).bits[15], 0x7D);
  EXPECT_EQ(stream_test::ac_list(1).bits[15], 0x77);
}

