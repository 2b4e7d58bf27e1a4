// Compiled into a plug-in library: calls its DllMain when the library is
// loaded and unloaded, as the Windows loader does. The instance handle is the
// library's base address, which is what an HINSTANCE is on Windows.
#include <dlfcn.h>

#include "../win_services.h"
#include "attach_report.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

HINSTANCE own_instance() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&own_instance), &info) == 0) return nullptr;
  return info.dli_fbase;
}

__attribute__((constructor)) void on_load() {
  kvp_report_attach(DllMain(own_instance(), DLL_PROCESS_ATTACH, nullptr));
}

__attribute__((destructor)) void on_unload() { DllMain(own_instance(), DLL_PROCESS_DETACH, nullptr); }

}  // namespace
