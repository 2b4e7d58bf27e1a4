// derive_huffman on the Annex K lists and on lists it must refuse; the
// zigzag sequence of Figure A.6.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "coding/huffman.h"
#include "coding/quantize.h"
#include "coding/zigzag.h"
#include "stream/tables.h"
#include "tests/coding/bit_string.h"

namespace coding_test {
namespace {

struct Lists {
  const char* name;
  const uint8_t* bits;
  const uint8_t* huffval;
  int count;  // codes in the list
};
const Lists annex_k[] = {
    {"K.3 DC luminance", dc_luma_bits, dc_luma_huffval, 12},
    {"K.4 DC chrominance", dc_chroma_bits, dc_chroma_huffval, 12},
    {"K.5 AC luminance", ac_luma_bits, ac_luma_huffval, 162},
    {"K.6 AC chrominance", ac_chroma_bits, ac_chroma_huffval, 162},
};

std::unique_ptr<HUFFENC> derived(const Lists& lists, int* result = nullptr) {
  auto table = std::make_unique<HUFFENC>();  // zeroed, as in the job record
  const int n = derive_huffman(lists.bits, lists.huffval, table.get());
  if (result) *result = n;
  return table;
}

// Codes as printed in T.81 Tables K.3 to K.6.
TEST(DeriveHuffman, CodesOfTheStandardTables) {
  struct Quoted {
    int table;  // index into annex_k
    int symbol;
    const char* code;
  };
  const Quoted quoted[] = {
      {0, 0, "00"},          {0, 1, "010"},          {0, 2, "011"},
      {0, 5, "110"},         {0, 6, "1110"},         {0, 10, "11111110"},
      {0, 11, "111111110"},  {1, 0, "00"},           {1, 2, "10"},
      {1, 3, "110"},         {1, 11, "11111111110"}, {2, 0x00, "1010"},
      {2, 0x01, "00"},       {2, 0x03, "100"},       {2, 0x11, "1100"},
      {2, 0xF0, "11111111001"}, {2, 0xFA, "1111111111111110"}, {3, 0x00, "00"},
      {3, 0x01, "01"},       {3, 0xF0, "1111111010"},
  };
  std::unique_ptr<HUFFENC> tables[4];
  for (int t = 0; t < 4; ++t) tables[t] = derived(annex_k[t]);
  for (const Quoted& q : quoted)
    EXPECT_EQ(code_of(*tables[q.table], q.symbol), q.code)
        << annex_k[q.table].name << ", symbol 0x" << std::hex << q.symbol;
}

// Annex C from first principles: in HUFFVAL order the lengths follow BITS,
// the first code is 0, each next code of the same length is one more, and a
// longer code starts at (previous code + 1) shifted by the difference in
// length. Symbols outside HUFFVAL keep no code.
void expect_canonical(const Lists& lists, const HUFFENC& table) {
  SCOPED_TRACE(lists.name);
  EXPECT_EQ(table.bits, lists.bits);
  EXPECT_EQ(table.huffval, lists.huffval);

  std::vector<bool> listed(256, false);
  uint32_t previous_code = 0;
  int previous_length = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length)
    for (int i = 0; i < lists.bits[length]; ++i, ++k) {
      const int symbol = lists.huffval[k];
      listed[symbol] = true;
      const uint32_t expected =
          k == 0 ? 0 : (previous_code + 1) << (length - previous_length);
      EXPECT_EQ(table.size[symbol], length) << "symbol " << symbol;
      EXPECT_EQ(table.code[symbol], expected) << "symbol " << symbol;
      previous_code = table.code[symbol];
      previous_length = length;
    }
  EXPECT_EQ(k, lists.count);

  for (int s = 0; s < 256; ++s)
    if (!listed[s]) {
      EXPECT_EQ(table.size[s] | table.code[s], 0) << "unlisted symbol " << s;
    }

  // No code is the start of another, and none is all 1-bits (T.81 C).
  std::vector<std::string> codes;
  for (int i = 0; i < lists.count; ++i) codes.push_back(code_of(table, lists.huffval[i]));
  for (const std::string& a : codes) {
    EXPECT_NE(a.find('0'), std::string::npos) << a << " is all ones";
    for (const std::string& b : codes)
      if (&a != &b) {
        EXPECT_NE(b.compare(0, a.size(), a), 0) << a << " is a prefix of " << b;
      }
  }
}

TEST(DeriveHuffman, AnnexKListsGiveCanonicalPrefixCodes) {
  for (const Lists& lists : annex_k) {
    int n = 0;
    const auto table = derived(lists, &n);
    EXPECT_EQ(n, lists.count) << lists.name;
    expect_canonical(lists, *table);
  }
}

TEST(DeriveHuffman, FullestListsThatStillFitAreAccepted) {
  uint8_t every_symbol[256];
  std::iota(every_symbol, every_symbol + 256, 0);
  uint8_t most_codes[17] = {};  // 256 codes, as many as there are symbols
  most_codes[8] = 255;
  most_codes[9] = 1;
  uint8_t complete_to_16[17] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
  uint8_t two_of_one_bit[17] = {0, 2};

  struct Case {
    Lists lists;
    uint16_t last_code;  // of the last symbol in the list
    uint8_t last_size;
  };
  const Case cases[] = {
      {{"256 codes", most_codes, every_symbol, 256}, 0b111111110, 9},
      {{"complete to 16 bits", complete_to_16, every_symbol, 17}, 0xFFFF, 16},
      {{"two of length 1", two_of_one_bit, every_symbol, 2}, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lists.name);
    int n = 0;
    const auto table = derived(k.lists, &n);
    EXPECT_EQ(n, k.lists.count);
    const int last = k.lists.huffval[k.lists.count - 1];
    EXPECT_EQ(table->code[last], k.last_code);
    EXPECT_EQ(table->size[last], k.last_size);
  }
}

TEST(DeriveHuffman, RefusesListsThatDoNotMakeAPrefixCode) {
  uint8_t symbols[300];
  for (int i = 0; i < 300; ++i) symbols[i] = static_cast<uint8_t>(i);

  uint8_t too_many[17] = {};  // 257 codes, room enough at 16 bits
  too_many[15] = 2;
  too_many[16] = 255;
  uint8_t three_of_one_bit[17] = {0, 3};
  uint8_t past_full_at_2[17] = {0, 2, 1};
  uint8_t past_full_at_3[17] = {0, 0, 4, 1};
  uint8_t past_full_at_16[17] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3};

  const std::pair<const char*, const uint8_t*> cases[] = {
      {"257 codes", too_many},
      {"three codes of length 1", three_of_one_bit},
      {"a code after two of length 1", past_full_at_2},
      {"a code after four of length 2", past_full_at_3},
      {"three of length 16 after one of each length", past_full_at_16},
  };
  for (auto [name, bits] : cases) {
    SCOPED_TRACE(name);
    auto table = std::make_unique<HUFFENC>();
    std::memset(table.get(), 0xA5, sizeof(HUFFENC));
    auto untouched = std::make_unique<HUFFENC>();
    std::memset(untouched.get(), 0xA5, sizeof(HUFFENC));

    EXPECT_EQ(derive_huffman(bits, symbols, table.get()), 0);
    EXPECT_EQ(std::memcmp(table.get(), untouched.get(), sizeof(HUFFENC)), 0)
        << "the table was written";
  }
}

TEST(ZigzagOrder, WalksTheAntiDiagonalsOfFigureA6) {
  const int16_t head[10] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(zigzag_order[i], head[i]) << i;
  EXPECT_EQ(zigzag_order[61], 55);
  EXPECT_EQ(zigzag_order[62], 62);
  EXPECT_EQ(zigzag_order[63], 63);

  // Diagonal d holds row + column = d; odd diagonals run down and to the left,
  // even ones up and to the right.
  std::vector<int> walk;
  for (int d = 0; d <= 14; ++d) {
    const int first = std::max(0, d - 7), last = std::min(d, 7);
    if (d % 2 == 1)
      for (int row = first; row <= last; ++row) walk.push_back(row * 8 + d - row);
    else
      for (int row = last; row >= first; --row) walk.push_back(row * 8 + d - row);
  }
  ASSERT_EQ(walk.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zigzag_order[i], walk[i]) << "position " << i;
}

}  // namespace
}  // namespace coding_test
