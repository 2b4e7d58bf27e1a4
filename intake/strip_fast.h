// The fast forms of encode_strip: the same strip buffers, stream bytes and
// host writes, from the fast block path (coding/fdct_sse2.h, its AVX2 pair
// form coding/fdct_avx2.h, coding/block_coder_fast.h) and a SIMD chroma
// subsampling. They read the job's quantiser and AC-code tables
// (JOBSTAGES), which must fit the fast coder (derive_ac_codes).
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// One block at a time through the SSE2 transform.
int encode_strip_sse2(JPGSTATE* job);
// Two blocks at a time through the AVX2 transform, the coder and bit writer
// compiled for AVX2 with BMI2 and MOVBE (only where cpu_has_avx2()).
int encode_strip_avx2(JPGSTATE* job);

// Same arguments and results as downsample_2x2.
void downsample_2x2_fast(const uint8_t* source, uint8_t* destination, int32_t width, int32_t destination_pitch,
                         int32_t image_rows);
