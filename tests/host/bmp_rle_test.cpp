// RLE8 and RLE4 decoding on hand-made data: encoded and absolute runs,
// deltas, early ends; and the refusals for data that leaves the image.
#include <gtest/gtest.h>

#include "host/readers/bmp_reader.h"
#include "host/readers/input_error.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/image_files.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

struct RleCase {
  const char* name;
  int width;
  int height;
  bool four_bit;
  Bytes data;
  std::vector<std::vector<uint8_t>> rows;  // expected indices, top row first
};

Bytes rle_bmp(const RleCase& c) {
  const uint16_t bits = c.four_bit ? 4 : 8;
  const BmpSpec spec{.bits = bits, .compression = c.four_bit ? BmpCompression::rle4 : BmpCompression::rle8};
  // The headers of a 1x1 bitmap, given the case's size.
  Bytes file = with_pixel_data(bmp_file(indexed(1, 1, bits), spec), c.data);
  put32(file, bmp_offset_width, static_cast<uint32_t>(c.width));
  put32(file, bmp_offset_height, static_cast<uint32_t>(c.height));
  return file;
}

// All rows in one block: bottom row lowest in memory.
std::vector<std::vector<uint8_t>> decode_rows(const RleCase& c) {
  kvhost::MemorySource source(rle_bmp(c), "test.bmp");
  auto reader = kvhost::BmpReader::open(source);
  EXPECT_EQ(reader->format().bits, 8);
  const kvhost::BlockView block = reader->next_block(static_cast<uint32_t>(c.height));
  std::vector<std::vector<uint8_t>> rows;
  for (int top = 0; top < c.height; ++top) {
    const uint8_t* row = block.rows + static_cast<size_t>(c.height - 1 - top) * static_cast<size_t>(block.stride);
    rows.emplace_back(row, row + c.width);
  }
  return rows;
}

const RleCase decodable[] = {
    {"rle8_runs_delta_and_early_end", 6, 3, false,
     {3, 7, 0, 3, 1, 2, 3, 0, 0, 0,  // bottom row: a run, an absolute run (padded), end of line
      0, 2, 2, 0, 2, 9, 0, 0,        // a delta two to the right, a run, end of line
      0, 1},                         // end of bitmap: the top row stays 0
     {{0, 0, 0, 0, 0, 0}, {0, 0, 9, 9, 0, 0}, {7, 7, 7, 1, 2, 3}}},
    {"rle4_alternating_run_and_odd_absolute", 5, 2, true,
     {5, 0x12, 0, 0,         // 1 2 1 2 1
      0, 3, 0x34, 0x50, 0, 1},  // 3 4 5 in two bytes, already a whole word
     {{3, 4, 5, 0, 0}, {1, 2, 1, 2, 1}}},
    {"delta_across_rows", 4, 3, false,
     {0, 2, 1, 2, 2, 5, 0, 1},  // to column 1 two rows up, then a run
     {{0, 5, 5, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {"no_end_of_bitmap_after_the_last_row", 2, 1, false, {2, 4, 0, 0}, {{4, 4}}},
};

class RleDecoding : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleDecoding, GivesTheRows) { EXPECT_EQ(decode_rows(GetParam()), GetParam().rows); }

INSTANTIATE_TEST_SUITE_P(Rle, RleDecoding, ::testing::ValuesIn(decodable), ParamName());

struct BadRle {
  const char* name;
  RleCase input;
  const char* reason;
};

const BadRle refused[] = {
    {"run_past_the_row", {"", 3, 1, true, {4, 0x11, 0, 1}, {}}, "past the end of a row"},
    {"absolute_run_past_the_row", {"", 3, 1, false, {0, 4, 1, 2, 3, 4, 0, 1}, {}}, "past the end of a row"},
    {"data_past_the_last_row", {"", 2, 1, false, {2, 1, 0, 0, 2, 1, 0, 1}, {}}, "past the last row"},
    {"end_of_line_past_the_last_row", {"", 2, 1, false, {2, 1, 0, 0, 0, 0}, {}}, "past the last row"},
    {"delta_past_the_right_edge", {"", 4, 2, false, {0, 2, 5, 0, 0, 1}, {}}, "delta moves past the image"},
    {"delta_past_the_top", {"", 4, 2, false, {0, 2, 0, 2, 0, 1}, {}}, "delta moves past the image"},
    {"absolute_run_cut_off", {"", 8, 1, false, {0, 6, 1, 2}, {}}, "truncated RLE data"},
    {"delta_cut_off", {"", 8, 2, false, {0, 2, 1}, {}}, "truncated RLE data"},
    {"no_data", {"", 8, 2, false, {}, {}}, "past the end of the file"},
    // Four bytes for 4 GiB of pixels: refused before anything is decoded.
    {"decodes_to_gigabytes", {"", 65535, 65535, false, {0, 0, 0, 1}, {}}, "RLE bitmap too large"},
};

class RleRefusal : public ::testing::TestWithParam<BadRle> {};

TEST_P(RleRefusal, NamesTheFault) {
  kvhost::MemorySource source(rle_bmp(GetParam().input), "test.bmp");
  try {
    kvhost::BmpReader::open(source);
    ADD_FAILURE() << "accepted";
  } catch (const kvhost::InputError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Rle, RleRefusal, ::testing::ValuesIn(refused), ParamName());

}  // namespace
}  // namespace hosttest
