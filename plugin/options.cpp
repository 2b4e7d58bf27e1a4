#include "plugin/options.h"

#include "job/process_state.h"

namespace {
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Decimal {
  int32_t value;
  int end;      // index of the first character after the digits
  bool digits;  // whether there were any
};

Decimal scan_decimal(const char* text, int size) {
  int i = 0;
  while (i < size && is_space(text[i])) ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;  // unsigned, so that overflow wraps as a 32-bit register would
  const int first_digit = i;
  while (i < size && is_digit(text[i])) value = value * 10u + static_cast<uint32_t>(text[i++] - '0');
  if (negative) value = 0u - value;
  return {static_cast<int32_t>(value), i, i > first_digit};
}

// From `from` on: white space, the word, white space, the end of the text
// (its terminator or the end of the buffer).
bool only_the_word_follows(const char* text, int size, int from) {
  constexpr char word[] = "precise";
  int i = from;
  if (i >= size || !is_space(text[i])) return false;
  while (i < size && is_space(text[i])) ++i;
  for (int k = 0; word[k] != '\0'; ++k, ++i) {
    if (i >= size || lower(text[i]) != word[k]) return false;
  }
  while (i < size && is_space(text[i])) ++i;
  return i == size || text[i] == '\0';
}
}  // namespace

int32_t parse_decimal(const char* text, int size) { return scan_decimal(text, size).value; }

QualityOption parse_quality(const char* text, int size) {
  const Decimal number = scan_decimal(text, size);
  return {number.value, number.digits && only_the_word_follows(text, size, number.end)};
}

QualityOption read_quality(void* option_block) {
  // Without a getter there is no way to read the option: the default holds.
  if (option_getter == nullptr) return {};
  // The text goes into this call's own buffer, not one the whole process
  // shares: begins that overlap on other threads cannot overwrite it.
  char text[option_text_size] = {};
  if (option_getter(option_block, "LOSSY_QUALITY", text) != 0) return {};
  // A getter that fills all 128 bytes without a terminator is read no further.
  return parse_quality(text, option_text_size);
}
