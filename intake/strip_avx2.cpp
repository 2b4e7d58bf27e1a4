// The AVX2 form of the strip walk: the AVX2 pair transform, and the block
// coder and bit writer compiled for AVX2 with BMI2 and MOVBE (shlx/shrx,
// bzhi, movbe stores, VEX encodings). Runs only where cpu_has_avx2(), which
// checks all three. Not BMI1: its blsr, which the compiler takes for each
// cleared flag, made the coder up to 1.7 times slower on an AMD Zen 5
// (family 26), at 32 and 64 bits alike.
#define KVJF_FORM_AVX2 1

// Headers whose inline code must stay baseline come before the target region.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "coding/fdct_avx2.h"
#include "coding/fdct_sse2.h"
#include "coding/zigzag.h"
#include "intake/strip_fast.h"
#include "job/jpgstate.h"
#include "job/strip_pitch.h"
#include "platform/isa_form.h"
#include "stream/bitsink.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi2,movbe"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi2,movbe")
#endif

#include "coding/block_coder_fast.h"
#include "intake/strip_walk.h"
#include "stream/bit_writer.h"

int encode_strip_avx2(JPGSTATE* job) { return strip_walk::encode_strip_blocks<true>(job); }

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
