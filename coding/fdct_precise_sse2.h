// The precise forward DCT in SSE2: load_block + fdct_8x8_precise of one
// block in 16-bit lanes, with the same results.
#pragma once

#include <cstdint>

// The 64 coefficients (eight times those of T.81 A.3.3), row-major.
void fdct_8x8_precise_sse2(const uint8_t* source, int32_t pitch, int16_t* coefficients);
