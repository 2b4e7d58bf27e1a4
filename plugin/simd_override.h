// KVJF_SIMD: the environment variable that holds every job of the process to
// a lower stage form, to rule out (or in) a fault of the SIMD forms.
#pragma once

#include "job/stage_form.h"

// "reference", "sse2" or "avx2", in any case (the highest form a job may
// take; the processor may allow less). Unset, empty or anything else: no
// limit.
StageForm stage_form_from_text(const char* text);
