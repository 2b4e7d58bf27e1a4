// Opens the region a file compiles for the AVX2 form (platform/isa_form.h):
// AVX2 with BMI2 (shlx/shrx, bzhi, VEX encodings), run only where
// cpu_has_avx2(), which checks both and BMI1. The compiler is not given BMI1:
// its blsr, which it took for each flag the block coder cleared, made the
// coder up to 1.7 times slower on an AMD Zen 5 (family 26), at 32 and 64
// bits alike; the coder's one BMI1 instruction, tzcnt, is written out.
//
// The file defines KVJF_FORM_AVX2 before its first include and includes
// every header whose inline code must stay baseline before this one;
// platform/form_avx2_end.h closes the region.
#if !defined(KVJF_FORM_AVX2)
#error "KVJF_FORM_AVX2 must be defined before the first include"
#endif

// The standard headers the coder and the bit writer use, outside the region.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi2")
#endif
