/*
 * Turns codes, additional bits and a job's output buffer into strings of '0' and '1', so that a
 * test can compare a hand-built expectation with what was really put.
 */
#include "tests/coding/bit_string.h"

#include <gtest/gtest.h>

namespace coding_test {

std::string bits_of(uint32_t value, int count) {
  std::string s;
  for (int bit = count - 1; bit >= 0; --bit) s += (value >> bit) & 1 ? '1' : '0';
  return s;
}

int category_of(int32_t v) {
  const int64_t magnitude = v < 0 ? -int64_t{v} : v;
  int s = 0;
  while ((int64_t{1} << s) <= magnitude) ++s;
  return s;
}

std::string additional_bit_string(int32_t v) {
  const int s = category_of(v);
  // For -3 the category is 2 and the result 3 - 3 = 0, giving "00"; 3 gives "11". For 0 the count
  // is 0 and the string empty.
  const uint32_t all_ones = (1u << s) - 1;
  return bits_of(v > 0 ? static_cast<uint32_t>(v) : all_ones - static_cast<uint32_t>(-v), s);
}

std::string code_of(const HUFFENC& table, int symbol) {
  return bits_of(table.code[symbol], table.size[symbol]);
}

std::string coded_bits(const JPGSTATE& job) {
  std::string s;
  for (uint32_t i = 0; i < job.out_len; ++i) {
    const uint8_t byte = job.out_buf[i];
    s += bits_of(byte, 8);
    if (byte == 0xFF) {
      if (i + 1 >= job.out_len || job.out_buf[i + 1] != 0x00) {
        ADD_FAILURE() << "0xFF at byte " << i << " is not followed by a stuffed 0x00";
        continue;
      }
      ++i;
    }
  }
  const std::string pending = bits_of(job.out_buf[job.out_len], 8);
  // bit_pos counts the free bits: 8 means none placed, 3 means the top five are.
  const auto placed = static_cast<size_t>(8 - job.bit_pos);
  if (pending.find('1', placed) != std::string::npos)
    ADD_FAILURE() << "the byte being filled has 1-bits below its " << placed << " placed bits";
  s += pending.substr(0, placed);
  return s;
}

}  // namespace coding_test
