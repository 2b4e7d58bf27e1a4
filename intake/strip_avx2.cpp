// The AVX2 form of the strip walk: the AVX2 pair transform, and the block
// coder and bit writer compiled for the AVX2 form (platform/form_avx2_begin.h).
#define KVJF_FORM_AVX2 1

// Headers whose inline code must stay baseline come before the region.
#include "coding/fdct_avx2.h"
#include "coding/fdct_sse2.h"
#include "coding/huffman.h"
#include "coding/quantize_simd.h"
#include "coding/zigzag.h"
#include "intake/strip_simd.h"
#include "job/jpgstate.h"
#include "job/strip_pitch.h"
#include "platform/isa_form.h"
#include "stream/bitsink.h"
#include "stream/tables.h"

#include "platform/form_avx2_begin.h"

#include "coding/sparse_block_coder.h"
#include "intake/strip_walk.h"
#include "stream/bit_writer.h"

int encode_strip_avx2(JPGSTATE* job) { return strip_walk::encode_strip_blocks<true>(job); }

#include "platform/form_avx2_end.h"
