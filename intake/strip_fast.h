// The fast form of encode_strip: the same strip buffers, stream bytes and
// host writes, from the fast block path (coding/fdct_sse2.h,
// coding/block_coder_fast.h) and a SIMD chroma subsampling.
#pragma once

#include <cstdint>

#include "plugin/jpgstate.h"

int encode_strip_fast(JPGSTATE* job);

// Same arguments and results as downsample_2x2.
void downsample_2x2_fast(const uint8_t* source, uint8_t* destination, int32_t width, int32_t destination_pitch,
                         int32_t image_rows);

// Derives the job's fast-path tables; once, while the job begins, after the
// quantisation tables, the palette and the Huffman tables are in place.
void prepare_fast_paths(JPGSTATE* job);
