// A file of the AVX2 form whose region takes in a header of plain inline
// code: compiled here, unoptimised, only for the form-symbol check to read.
#define KVJF_FORM_AVX2 1

#include "platform/form_avx2_begin.h"

#include "tests/contract/form_fixture/plain_inline.h"

int fixture_entry_avx2(int a, int b) { return plain_inline_sum(a, b); }

#include "platform/form_avx2_end.h"
