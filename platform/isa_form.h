// The instruction-set form of a file's inline code. A file compiled for the
// AVX2 form (AVX2 with BMI2) defines KVJF_FORM_AVX2 before
// its first include; the inline code of the headers that open
// `inline namespace KVJF_FORM` then has names of its own there, so the linker
// never merges it with the copies other files compile for any x86 CPU.
#pragma once

#if defined(KVJF_FORM_AVX2)
#define KVJF_FORM form_avx2
#else
#define KVJF_FORM form_baseline
#endif
