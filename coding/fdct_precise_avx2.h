// The precise transform and quantiser (coding/fdct_precise_sse2.h,
// coding/quantize_precise_sse2.h) for two blocks at once in the two 128-bit
// halves of AVX2 registers: the same flow graph lane by lane, so the same
// results. Only for CPUs that have AVX2 (cpu_has_avx2,
// platform/cpu_features.h); compiled for AVX2 in its own translation unit.
#pragma once

#include <cstdint>

#include "coding/quantize_precise_sse2.h"

// fdct_8x8_precise_sse2 and quantize_precise_sse2 of the blocks at a and b
// (the same pitch and table), in zigzag order: q[i] (and q[64 + i]) a's (b's)
// quantised coefficient at zigzag position i, bit i of masks[0] (masks[1])
// its non-zero flag.
void fdct_quantize_8x8_precise_pair_zigzag_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch,
                                                const PreciseQuantTable& table, int16_t* q, uint64_t* masks);

// The same for the blocks side by side, b = a + 8: each row of both is one
// 16-byte load.
void fdct_quantize_8x8_precise_adjacent_pair_zigzag_avx2(const uint8_t* a, int32_t pitch,
                                                         const PreciseQuantTable& table, int16_t* q, uint64_t* masks);

// quantize_precise_sse2 of the coefficients at a and b (64 each, row-major)
// into q[0..63] and q[64..127], their non-zero flags in masks[0] and masks[1].
void quantize_precise_pair_avx2(const int16_t* a, const int16_t* b, const PreciseQuantTable& table, int16_t* q,
                                uint64_t* masks);
