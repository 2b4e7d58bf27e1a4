// The quality text through a whole job: every text a host sends today gives
// the bytes of its plain number (classic arithmetic), and only the number
// followed by the word "precise" changes the arithmetic.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "job/process_state.h"
#include "tests/support/bitmap.h"
#include "tests/support/encode.h"

using namespace testhost;

namespace {

TestBitmap picture() {
  return make_bgr(37, 21, [](int32_t x, int32_t y) { return photo_like(x, y, 37, 21); });
}

std::vector<uint8_t> bytes_for(const std::optional<std::string>& text) {
  EncodeOptions options;
  options.quality = text;
  return encode(picture(), options).bytes;
}

struct TextCase {
  const char* name;
  std::optional<std::string> text;  // none: the key is absent
  const char* same_as;              // the text whose bytes it must give
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class QualityText : public testing::TestWithParam<TextCase> {
 protected:
  void SetUp() override { register_host(); }
};

TEST_P(QualityText, GivesTheBytesOfItsNumber) {
  const std::vector<uint8_t> bytes = bytes_for(GetParam().text);
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(bytes == bytes_for(std::string(GetParam().same_as)));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QualityText,
    testing::Values(TextCase{"Digits", "90", "90"}, TextCase{"SpacesAndJunk", "  85x", "85"},
                    TextCase{"Plus", "+7", "7"}, TextCase{"Minus", "-5", "-5"},
                    TextCase{"LetterFirst", "x85", "0"}, TextCase{"Empty", "", "0"},
                    TextCase{"SecondNumber", "5 6", "5"}, TextCase{"WordJoined", "90precise", "90"},
                    TextCase{"LongerWord", "90 precisely", "90"}, TextCase{"ShorterWord", "90 precis", "90"},
                    TextCase{"MoreAfterTheWord", "90 precise x", "90"}, TextCase{"WordAlone", "precise", "0"},
                    TextCase{"WordFirst", "precise 90", "0"}, TextCase{"KeyAbsent", std::nullopt, "75"},
                    TextCase{"AnyCase", "90 PreCISE", "90 precise"},
                    TextCase{"SpacesAround", " \t90 \t precise \r\n", "90 precise"}),
    [](const testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

TEST(QualityWord, ChangesTheArithmeticNotTheTables) {
  register_host();
  const std::vector<uint8_t> classic = bytes_for("90"), precise = bytes_for("90 precise");
  ASSERT_FALSE(classic.empty());
  EXPECT_FALSE(classic == precise);
  // The header up to the start of the scan is the same.
  size_t sos = 0;
  while (sos + 1 < classic.size() && !(classic[sos] == 0xFF && classic[sos + 1] == 0xDA)) ++sos;
  ASSERT_LT(sos + 1, classic.size());
  EXPECT_TRUE(std::vector<uint8_t>(classic.begin(), classic.begin() + static_cast<std::ptrdiff_t>(sos)) ==
              std::vector<uint8_t>(precise.begin(), precise.begin() + static_cast<std::ptrdiff_t>(sos)));
}

// Without a getter (the host module lacks one) the quality is 75, classic.
TEST(QualityWord, NoGetterGivesSeventyFiveClassic) {
  register_host();
  option_getter = nullptr;
  const std::vector<uint8_t> without = bytes_for("90 precise");
  register_host();
  EXPECT_TRUE(without == bytes_for("75"));
}

}  // namespace
