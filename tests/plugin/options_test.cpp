// The quality option: the text the host's getter leaves, read as a decimal.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "plugin/options.h"
#include "job/process_state.h"
#include "stream/header.h"
#include "tests/plugin/begin_call.h"

using namespace testhost;

struct DecimalCase {
  const char* text;
  int32_t value;
};
void PrintTo(const DecimalCase& c, std::ostream* os) { *os << "text of " << c.value; }

class ParseDecimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(ParseDecimal, ReadsSpaceSignAndDigits) {
  const std::string text = GetParam().text;
  EXPECT_EQ(parse_decimal(text.c_str(), static_cast<int>(text.size()) + 1), GetParam().value) << '"' << text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimal,
    testing::Values(DecimalCase{"90", 90}, DecimalCase{"  85x", 85}, DecimalCase{"x85", 0},
                    DecimalCase{"-5", -5}, DecimalCase{"+7", 7}, DecimalCase{"", 0},
                    DecimalCase{"\t\n\v\f\r 12", 12}, DecimalCase{"- 5", 0}, DecimalCase{"--5", 0},
                    DecimalCase{"5 6", 5}, DecimalCase{"007", 7},
                    // Accumulated in 32 bits without an overflow check.
                    DecimalCase{"2147483647", INT32_MAX}, DecimalCase{"2147483648", INT32_MIN},
                    DecimalCase{"4294967296", 0}, DecimalCase{"4294967297", 1},
                    DecimalCase{"-2147483649", INT32_MAX},
                    // 12345678901 - 2 * 2^32 = 3755744309, which is -539222987 signed.
                    DecimalCase{"12345678901", -539222987}));

struct WordCase {
  const char* text;
  int32_t quality;
  bool precise;
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseQuality : public testing::TestWithParam<WordCase> {};

TEST_P(ParseQuality, TakesTheWordOnlyAloneAfterTheNumber) {
  const std::string text = GetParam().text;
  const QualityOption option = parse_quality(text.c_str(), static_cast<int>(text.size()) + 1);
  EXPECT_EQ(option.quality, GetParam().quality);
  EXPECT_EQ(option.precise, GetParam().precise);
}

// The number is always ParseDecimal's; only "number, space, the word, maybe
// spaces" is precise, and every other text keeps the classic arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseQuality,
    testing::Values(WordCase{"90 precise", 90, true}, WordCase{"90 PRECISE", 90, true},
                    WordCase{"  75\tPrecise  \r\n", 75, true}, WordCase{"+100 precise", 100, true},
                    WordCase{"-5 precise", -5, true}, WordCase{"90", 90, false}, WordCase{"90 ", 90, false},
                    WordCase{"90precise", 90, false}, WordCase{"90 precisely", 90, false},
                    WordCase{"90 precis", 90, false}, WordCase{"90 precise x", 90, false},
                    WordCase{"90 x precise", 90, false}, WordCase{"precise", 0, false},
                    WordCase{"precise 90", 0, false}, WordCase{"- precise", 0, false},
                    WordCase{"+ precise", 0, false}, WordCase{"", 0, false}, WordCase{"  85x", 85, false}));

// The word may end exactly at the end of a full buffer, with no terminator.
TEST(ParseQuality, WordAtTheEndOfAnUnterminatedBuffer) {
  auto text = std::make_unique<char[]>(128);
  std::memset(text.get(), ' ', 128);
  std::memcpy(text.get() + 116, "95 precise", 10);
  const QualityOption option = parse_quality(text.get(), 126);
  EXPECT_EQ(option.quality, 95);
  EXPECT_TRUE(option.precise);
  EXPECT_FALSE(parse_quality(text.get(), 125).precise) << "cut to \"95 precis\"";
}

// Exactly 128 bytes and no terminator, in a block of its own so that
// AddressSanitizer sees a read past it.
TEST(ParseDecimal, StopsAtTheEndOfAnUnterminatedBuffer) {
  auto text = std::make_unique<char[]>(128);
  std::memset(text.get(), ' ', 128);
  text[126] = '4';
  text[127] = '2';
  EXPECT_EQ(parse_decimal(text.get(), 128), 42);
}

namespace {

class ReadQuality : public testing::Test {
 protected:
  void SetUp() override {
    register_host();
    reset();
  }
  void TearDown() override { register_host(); }
};

void* seen_block = nullptr;
const char* seen_key = nullptr;
char* seen_text = nullptr;

// A getter that fills all 128 bytes of the buffer, leaving no terminator.
int32_t XDL_CALL fill_without_terminator(void* block, const char* key, char* text) {
  seen_block = block;
  seen_key = key;
  seen_text = text;
  std::memset(text, ' ', 128);
  text[126] = '6';
  text[127] = '1';
  return 0;
}

// A getter that says it found the key but leaves the buffer as it is.
int32_t XDL_CALL found_but_silent(void*, const char*, char*) { return 0; }

}  // namespace

struct OptionCase {
  const char* name;
  std::optional<std::string> value;  // what the block holds under the key
  std::optional<int32_t> forced_result;
  std::string forced_text;
  int32_t quality;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionText : public ReadQuality, public testing::WithParamInterface<OptionCase> {};

TEST_P(OptionText, GivesTheQuality) {
  const OptionCase& c = GetParam();
  OptionBlock block;
  if (c.value) block.values["LOSSY_QUALITY"] = *c.value;
  block.forced_result = c.forced_result;
  block.forced_text = c.forced_text;
  EXPECT_EQ(read_quality(&block).quality, c.quality);
  EXPECT_EQ(call_log(), std::vector<std::string>{"option LOSSY_QUALITY"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionText,
    // How the text is read is ParseDecimal's table; here, that the getter's
    // text reaches it and what its result does to the quality.
    testing::Values(OptionCase{"AboveHundredUnchanged", "250", {}, "", 250},
                    OptionCase{"KeyAbsent", std::nullopt, {}, "", 75},
                    OptionCase{"NotFoundWithDigitsLeft", {}, 1, "90", 75},
                    OptionCase{"NegativeResultWithDigitsLeft", {}, -1, "33", 75},
                    OptionCase{"FoundByForce", {}, 0, "33", 33}),
    [](const testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

TEST_F(ReadQuality, GetterGetsTheBlockTheKeyAnd128Bytes) {
  option_getter = fill_without_terminator;
  int block = 0;
  EXPECT_EQ(read_quality(&block).quality, 61) << "an unterminated value is read up to its 128th byte";
  EXPECT_EQ(seen_block, &block);
  EXPECT_STREQ(seen_key, "LOSSY_QUALITY");
}

// Each read has a buffer of its own, empty when the getter is called: what
// an earlier begin's getter wrote is not read again.
TEST_F(ReadQuality, NothingLeftFromAnEarlierRead) {
  OptionBlock block;
  block.values["LOSSY_QUALITY"] = "90";
  ASSERT_EQ(read_quality(&block).quality, 90);
  option_getter = found_but_silent;
  EXPECT_EQ(read_quality(&block).quality, 0);
}

TEST_F(ReadQuality, ReadAfterOpenAndHandedToTheTables) {
  plugin_test::BeginCall call;
  call.options.values["LOSSY_QUALITY"] = "  30 percent";
  ASSERT_NE(call.begin(plugin_test::bitmap_info(8, 8, 8)), nullptr);
  ASSERT_GE(call_log().size(), 2u);
  EXPECT_EQ(call_log()[0], "open 4096");
  EXPECT_EQ(call_log()[1], "option LOSSY_QUALITY");

  // The luminance DQT of a grey job: 64 bytes from offset 38.
  auto expected = std::make_unique<JPGSTATE>();
  scale_qtables(expected.get(), 30);
  ASSERT_GE(call.output.bytes.size(), 38u + 64u);
  EXPECT_EQ(std::memcmp(call.output.bytes.data() + 38, expected->qtable[0], 64), 0);
  call.end();
}
