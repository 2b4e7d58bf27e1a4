// The constant tables of T.81 Annex K as an independent encoder holds them:
// libjpeg-turbo's compression defaults. The expected side of the header and
// quantisation tests is built from these, never from the plug-in's tables.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace stream_test {

// Row-major block index of each position of the zigzag sequence (T.81
// Figure A.6), found by walking the anti-diagonals.
std::array<int, 64> zigzag_positions();

// Tables K.1 (index 0) and K.2 (index 1), in zigzag order.
std::array<std::array<uint8_t, 64>, 2> base_tables();

// A table as a DHT segment carries it.
struct HuffmanList {
  std::vector<uint8_t> bits;     // counts of code lengths 1..16
  std::vector<uint8_t> huffval;  // symbols by increasing code length
};

// K.3 (DC luminance), K.4 (DC chrominance), K.5 (AC luminance), K.6 (AC chrominance).
HuffmanList dc_list(int table);
HuffmanList ac_list(int table);

// base_tables() scaled by a quality: the quality taken as unsigned and
// limited to 1..100, factor 5000 / q below 50 and 200 - 2q from 50 on, each
// entry (base * factor + 50) / 100 limited to 1..255.
std::array<std::array<uint8_t, 64>, 2> scaled_tables(int32_t quality);

}  // namespace stream_test
