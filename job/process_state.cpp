/*
 * Defines the process-wide state with the values it holds before process attach.
 */
#include "job/process_state.h"

HINSTANCE instance_handle = nullptr;
DWORD tls_slot = TLS_OUT_OF_INDEXES;
XDLERRORPROC host_error_proc = nullptr;
XDLOPTGETPROC option_getter = nullptr;
COLORTABLES colortables = {};

namespace {
// Starts at the highest form, so nothing is held back until a limit is set.
StageForm highest_form = StageForm::avx2;
}

StageForm stage_form_limit() { return highest_form; }
void limit_stage_forms(StageForm highest) { highest_form = highest; }
