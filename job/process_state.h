// The process-wide state of the plug-in: set at process attach and by
// KVXDLget_ext, read by the jobs. Nothing here is locked.
#pragma once

#include <cstdint>

#include "include/xdl_host.h"
#include "job/color_tables.h"
#include "job/stage_form.h"
#include "platform/win_services.h"

inline constexpr const char* module_name = "KVJFWRIT.KXF";
inline constexpr const char* filter_text = "JPG;JPEG (*.JPG)";
inline constexpr const char* version_text = "1.00";
// The option getter writes at most this much, terminator included, into
// the buffer of the begin that asks.
inline constexpr int option_text_size = 128;

extern HINSTANCE instance_handle;
extern DWORD tls_slot;
extern XDLERRORPROC host_error_proc;
extern XDLOPTGETPROC option_getter;
extern COLORTABLES colortables;

// The highest stage form a job may take (the processor may allow less): set
// at process attach from KVJF_SIMD. Programs that link the plug-in in (its
// tests, the benchmark) set it here instead; jobs begun afterwards follow it.
StageForm stage_form_limit();
void limit_stage_forms(StageForm highest);
