// The block path of coding/fdct_sse2.h for two blocks at once in the two
// 128-bit halves of AVX2 registers: the same flow graph lane by lane, so the
// same results. Only for CPUs that have AVX2 (cpu_has_avx2,
// platform/cpu_features.h); the code is compiled for AVX2 in its own
// translation unit and nothing there runs without the check.
#pragma once

#include <cstdint>

// fdct_quantize_8x8_sse2 for the blocks at a and b (the same pitch and table):
// coefficients of a in out[0..63], of b in out[64..127]; masks[0] and
// masks[1] their non-zero flags.
void fdct_quantize_8x8_pair_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* table,
                                 int16_t* out, uint64_t* masks);

// The same with the coefficients in zigzag order: out[i] (and out[64 + i])
// the coefficient at zigzag position i, bit i of each mask its non-zero flag.
void fdct_quantize_8x8_pair_zigzag_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* table,
                                        int16_t* out, uint64_t* masks);

// fdct_quantize_8x8_pair_zigzag_avx2 for the blocks side by side, b = a + 8
// (as the luminance pairs of a strip): each row of both is one 16-byte load.
void fdct_quantize_8x8_adjacent_pair_zigzag_avx2(const uint8_t* a, int32_t pitch, const int16_t* table, int16_t* out,
                                                 uint64_t* masks);
