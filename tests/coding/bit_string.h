// Bit strings as text ("0110..."): built by hand for the expected side, and
// read back out of a job's output buffer for the actual side.
#pragma once

#include <cstdint>
#include <string>

#include "job/jpgstate.h"

namespace coding_test {

// The low count bits of value, most significant first.
std::string bits_of(uint32_t value, int count);

// T.81 F.1.2.1 worked out afresh: the size category of v (bits of |v|) and
// its additional bits, v itself when positive, the one's complement of |v|
// when negative; empty for 0.
int category_of(int32_t v);
std::string additional_bit_string(int32_t v);

// The code a table gives a symbol; empty for a symbol without a code.
std::string code_of(const HUFFENC& table, int symbol);

// Every bit the job has put so far: the finished bytes of out_buf with each
// stuffed 0x00 after 0xFF taken out (a missing one fails the test), then the
// bits pending in the byte being filled (whose free bits must be clear).
std::string coded_bits(const JPGSTATE& job);

}  // namespace coding_test
