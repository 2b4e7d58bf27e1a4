#include "plugin/options.h"

#include "job/process_state.h"

namespace {
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int32_t parse_decimal(const char* text, int size) {
  int i = 0;
  while (i < size && is_space(text[i])) ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;  // unsigned, so that overflow wraps as a 32-bit register would
  while (i < size && is_digit(text[i])) value = value * 10u + static_cast<uint32_t>(text[i++] - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t read_quality(void* option_block) {
  // Without a getter there is no way to read the option: the default holds.
  if (option_getter == nullptr) return default_quality;
  // The text goes into this call's own buffer, not one the whole process
  // shares: begins that overlap on other threads cannot overwrite it.
  char text[option_text_size] = {};
  if (option_getter(option_block, "LOSSY_QUALITY", text) != 0) return default_quality;
  // A getter that fills all 128 bytes without a terminator is read no further.
  return parse_decimal(text, option_text_size);
}
