// The block path in SSE2: level shift and forward DCT of one 8x8 block in
// 16-bit lanes (coding/dct_flow.h), with the same results as load_block and
// fdct_8x8, alone or followed by the fast quantiser (coding/quantize_simd.h).
#pragma once

#include <cstdint>

// load_block + fdct_8x8: the 64 coefficients, row-major.
void fdct_8x8_sse2(const uint8_t* source, int32_t pitch, int16_t* coefficients);

// The transform and the quantiser at once, with a table of the fast
// quantiser (16-byte aligned): the quantised coefficients,
// row-major, and the mask of the non-zero ones (bit k for row-major index k).
uint64_t fdct_quantize_8x8_sse2(const uint8_t* source, int32_t pitch, const int16_t* table, int16_t* out);

