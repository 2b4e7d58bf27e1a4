// How a library's entry shim tells the native loader whether DllMain accepted
// the process attach.
#pragma once

#include "../win_services.h"

extern "C" KVP_EXPORT void kvp_report_attach(BOOL ok);
