// The block path in SSE2: level shift, forward DCT and quantisation of one
// 8x8 block in 16-bit lanes, with the same results as load_block, fdct_8x8
// and quantize(). Every value of the flow graph fits 16 bits for 8-bit
// samples (pass-1 outputs within -1024..1020, pass-2 sums within
// -8192..8160); each product sum is formed exactly in 32 bits with
// _mm_madd_epi16 before its descaling shift, so the rounding is the
// reference's. Without SSE2 the same entry points run a portable form.
#pragma once

#include <cstdint>

// load_block + fdct_8x8: the 64 coefficients, row-major.
void fdct_8x8_fast(const uint8_t* source, int32_t pitch, int16_t* coefficients);

// Quantises 64 row-major coefficients with a table in the fast quantiser's
// form (coding/quantize_fast.h).
void quantize_8x8_fast(const int16_t* coefficients, const int16_t* mul, const int16_t* half, int16_t* out);

// Both at once: the quantised coefficients, row-major, and the mask of the
// non-zero ones (bit k for row-major index k).
uint64_t fdct_quantize_8x8(const uint8_t* source, int32_t pitch, const int16_t* mul, const int16_t* half,
                           int16_t* out);
