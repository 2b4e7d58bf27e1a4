// The fast form of encode_strip_precise: the same layout and block order
// (intake/strip_precise.h), each block's precise transform and quantiser
// into 16-bit coefficients with their non-zero flags, and the fast block
// coder and bit writer of the classic fast forms (coding/sparse_block_coder.h),
// which hold the Huffman tables built into that coder: only for jobs whose
// tables are those (codes_match_coder_tables).
#pragma once

#include <cstdint>

#include "intake/strip_simd.h"
#include "job/jpgstate.h"

KVJF_ALIGNS_STACK int encode_strip_precise_sse2(JPGSTATE* job);
// The same, two blocks per transform through the AVX2 pairs, compiled for
// AVX2 with BMI2 (only where cpu_has_avx2()).
KVJF_ALIGNS_STACK int encode_strip_precise_avx2(JPGSTATE* job);

// Same arguments and results as downsample_2x2_precise; the AVX2 form only
// where cpu_has_avx2().
void downsample_2x2_precise_sse2(const uint8_t* plane, uint8_t* destination, int32_t width, int32_t image_rows,
                                 int32_t columns, int32_t destination_pitch);
void downsample_2x2_precise_avx2(const uint8_t* plane, uint8_t* destination, int32_t width, int32_t image_rows,
                                 int32_t columns, int32_t destination_pitch);

// Same arguments and results as downsample_row_precise: the SSE2 steps,
// the edge included.
void downsample_row_precise_sse2(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t from,
                                 int32_t columns, int32_t width);

// Chroma by row pairs (JOBSTAGES::downsample_waiting) in the precise
// arithmetic: the rows waiting in the first two rows of plane_cb and
// plane_cr averaged into row `pair` of strip_cb and strip_cr, as
// downsample_2x2_precise averages rows 2 * pair and 2 * pair + 1 of the
// planes; upper_alone when only the first is there (the last row of an odd
// height, which then stands for its missing partner). The AVX2 form only
// where cpu_has_avx2().
KVJF_ALIGNS_STACK void downsample_waiting_chroma_precise_sse2(JPGSTATE* job, int32_t pair, bool upper_alone);
KVJF_ALIGNS_STACK void downsample_waiting_chroma_precise_avx2(JPGSTATE* job, int32_t pair, bool upper_alone);
