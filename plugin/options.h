// The quality option of the host's option block.
#pragma once

#include <cstdint>

inline constexpr int32_t default_quality = 75;

// What a job's quality text asks for: the quality number, and whether the
// word "precise" follows it (the standard accurate integer arithmetic
// instead of the classic one).
struct QualityOption {
  int32_t quality = default_quality;
  bool precise = false;
};

// "LOSSY_QUALITY" through the host's getter, or quality 75, classic.
// One getter call, into a buffer of the caller's own on the stack.
QualityOption read_quality(void* option_block);

// Leading white space, an optional sign, then digits up to the first
// non-digit, accumulated in 32 bits that wrap; no digits give 0. Reads at
// most size bytes of text.
int32_t parse_decimal(const char* text, int size);

// The decimal as parse_decimal reads it; precise only when the digits are
// followed by white space, the word "precise" in any case, and nothing but
// white space up to the end of the text. Any other text after the number
// leaves the classic arithmetic, as it always has.
QualityOption parse_quality(const char* text, int size);
