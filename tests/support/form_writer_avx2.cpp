// The AVX2 form of FormWriter, compiled as intake/strip_avx2.cpp compiles
// the coder and the bit writer.
#define KVJF_FORM_AVX2 1

#include <memory>
#include <vector>

#include "coding/huffman.h"
#include "coding/zigzag.h"
#include "job/jpgstate.h"
#include "platform/isa_form.h"
#include "stream/bitsink.h"
#include "stream/tables.h"
#include "tests/support/form_writer.h"

#include "platform/form_avx2_begin.h"

#include "tests/support/form_writer_impl.h"

testhost::FormWriter* open_form_writer_avx2(JPGSTATE* job) { return form_writer::open(job); }

#include "platform/form_avx2_end.h"
