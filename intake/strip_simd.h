// The fast forms of encode_strip: the same strip buffers, stream bytes and
// host writes, from the fast block path (coding/fdct_sse2.h, its AVX2 pair
// form coding/fdct_avx2.h, coding/sparse_block_coder.h) and a SIMD chroma
// subsampling. They read the job's quantiser tables (JOBSTAGES) and code
// with the Huffman tables built into the fast coder, which must be the job's
// (codes_match_coder_tables).
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// On 32-bit Windows the callers' stack is only 4-byte aligned: these entry
// points align it again, so that the code behind them (compiled to take a
// 16-byte aligned stack, intake/CMakeLists.txt) need not, each function
// with SSE2 values on the stack giving up a register to a frame pointer.
#if defined(_WIN32) && defined(__i386__)
#define KVJF_ALIGNS_STACK __attribute__((force_align_arg_pointer))
#else
#define KVJF_ALIGNS_STACK
#endif

// One block at a time through the SSE2 transform.
KVJF_ALIGNS_STACK int encode_strip_sse2(JPGSTATE* job);
// Two blocks at a time through the AVX2 transform, the coder and bit writer
// compiled for AVX2 with BMI2 (only where cpu_has_avx2()).
KVJF_ALIGNS_STACK int encode_strip_avx2(JPGSTATE* job);

// Same arguments and results as downsample_2x2.
KVJF_ALIGNS_STACK void downsample_2x2_sse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t destination_pitch,
                         int32_t image_rows);

// Chroma by row pairs (JOBSTAGES::downsample_waiting): the rows waiting in the
// first two rows of plane_cb and plane_cr subsampled into row `pair` of
// strip_cb and strip_cr, as downsample_2x2 subsamples rows 2 * pair and
// 2 * pair + 1 of the planes; upper_alone when only the first is there (the
// last row of an odd height). The strip rows a short last strip does not
// reach keep the previous strip's, which are what downsample_2x2 would make
// again from the plane rows that strip left behind (zero in a first strip).
KVJF_ALIGNS_STACK void downsample_waiting_chroma_sse2(JPGSTATE* job, int32_t pair, bool upper_alone);
