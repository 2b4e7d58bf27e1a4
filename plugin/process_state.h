// The process-wide state of the plug-in: set at process attach and by
// KVXDLget_ext, read by the jobs. Nothing here is locked.
#pragma once

#include <cstdint>

#include "intake/color.h"
#include "plugin/xdl_host.h"

inline constexpr const char* module_name = "KVJFWRIT.KXF";
inline constexpr const char* filter_text = "JPG;JPEG (*.JPG)";
inline constexpr const char* version_text = "1.00";
inline constexpr int option_text_size = 128;

extern HINSTANCE instance_handle;
extern DWORD tls_slot;
extern XDLERRORPROC host_error_proc;
extern XDLOPTGETPROC option_getter;
extern char option_text[option_text_size];
extern COLORTABLES colortables;
