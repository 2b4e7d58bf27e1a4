// The AVX2 form of FormWriter, compiled as intake/strip_avx2.cpp compiles
// the coder and the bit writer.
#define KVJF_FORM_AVX2 1

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <immintrin.h>

#include "coding/zigzag.h"
#include "job/jpgstate.h"
#include "platform/isa_form.h"
#include "stream/bitsink.h"
#include "tests/support/form_writer.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi2,movbe"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi2,movbe")
#endif

#include "tests/support/form_writer_impl.h"

testhost::FormWriter* open_form_writer_avx2(JPGSTATE* job) { return form_writer::open(job); }

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
