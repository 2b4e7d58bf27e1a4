// The quality option of the host's option block.
#pragma once

#include <cstdint>

inline constexpr int32_t default_quality = 75;

// The decimal value of "LOSSY_QUALITY" through the host's getter, or 75.
// One getter call, into a buffer of the caller's own on the stack.
int32_t read_quality(void* option_block);

// Leading white space, an optional sign, then digits up to the first
// non-digit, accumulated in 32 bits that wrap; no digits give 0. Reads at
// most size bytes of text.
int32_t parse_decimal(const char* text, int size);
