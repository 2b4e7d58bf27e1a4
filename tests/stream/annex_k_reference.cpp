/*
 * Reads the expected JPEG tables out of a freshly set up libjpeg compressor that encodes nothing.
 * Each table request builds its own compressor and copies the values out before it is destroyed,
 * so results own their data. The quantisation path runs from the zigzag walk through the base
 * tables to the scaled ones.
 */
#include "tests/stream/annex_k_reference.h"

#include <cstdio>  // jpeglib.h uses FILE without including it

#include <jpeglib.h>

namespace stream_test {
namespace {

// A compressor with its defaults set: the standard's Huffman tables, and the
// quantisation tables at a linear scale of 100 %, which is the base tables.
struct DefaultCompressor {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  DefaultCompressor() {
    // The error manager must be in place before jpeg_create_compress, which reports its own
    // failures through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    info.in_color_space = JCS_YCbCr;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    // The defaults alone leave quality 75 tables; a scale of 100 brings back the base values, and
    // TRUE caps entries at 255, so they fit a byte.
    jpeg_set_linear_quality(&info, 100, TRUE);
  }
  ~DefaultCompressor() { jpeg_destroy_compress(&info); }
  DefaultCompressor(const DefaultCompressor&) = delete;
  DefaultCompressor& operator=(const DefaultCompressor&) = delete;
};

HuffmanList list_of(const JHUFF_TBL* table) {
  HuffmanList list;
  size_t count = 0;
  // bits[0] is unused in libjpeg, so lengths start at 1; their sum is the number of valid huffval
  // entries.
  for (int length = 1; length <= 16; ++length) {
    list.bits.push_back(table->bits[length]);
    count += table->bits[length];
  }
  list.huffval.assign(table->huffval, table->huffval + count);
  return list;
}

}  // namespace

std::array<int, 64> zigzag_positions() {
  std::array<int, 64> order{};
  int k = 0;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    // Even diagonals run up and to the right, odd ones down and to the left.
    for (int step = 0; step <= diagonal; ++step) {
      const int row = diagonal % 2 == 0 ? diagonal - step : step;
      const int column = diagonal - row;
      // Diagonals past the seventh also cross cells outside the block, which are skipped without
      // advancing k. The order starts 0, 1, 8, 16, 9, 2.
      if (row < 8 && column < 8) order[static_cast<size_t>(k++)] = row * 8 + column;
    }
  }
  return order;
}

std::array<std::array<uint8_t, 64>, 2> base_tables() {
  DefaultCompressor c;
  const std::array<int, 64> zigzag = zigzag_positions();
  std::array<std::array<uint8_t, 64>, 2> tables{};
  for (size_t t = 0; t < 2; ++t) {
    for (size_t i = 0; i < 64; ++i) {
      tables[t][i] = static_cast<uint8_t>(c.info.quant_tbl_ptrs[t]->quantval[zigzag[i]]);
    }
  }
  return tables;
}

HuffmanList dc_list(int table) {
  DefaultCompressor c;
  return list_of(c.info.dc_huff_tbl_ptrs[table]);
}

HuffmanList ac_list(int table) {
  DefaultCompressor c;
  return list_of(c.info.ac_huff_tbl_ptrs[table]);
}

std::array<std::array<uint8_t, 64>, 2> scaled_tables(int32_t quality) {
  uint32_t q = static_cast<uint32_t>(quality);
  // A negative quality wraps to a huge value and ends up as 100; raising 0 to 1 avoids dividing by
  // zero.
  if (q == 0) q = 1;
  if (q > 100) q = 100;
  const uint32_t factor = q < 50 ? 5000 / q : 200 - 2 * q;
  std::array<std::array<uint8_t, 64>, 2> tables = base_tables();
  for (auto& table : tables) {
    for (uint8_t& entry : table) {
      uint32_t v = (entry * factor + 50) / 100;
      // Quality 100 gives factor 0, so every entry becomes 0 and is lifted to 1.
      v = v > 255 ? 255 : v < 1 ? 1 : v;
      entry = static_cast<uint8_t>(v);
    }
  }
  return tables;
}

}  // namespace stream_test
