// Modules on dlopen. A library built with our entry shim reports the result
// of its DllMain process attach here while dlopen runs its constructors;
// LoadLibraryA turns a refused attach into a failed load, as Windows does.
#include <dlfcn.h>

#include "../win_services.h"
#include "attach_report.h"

namespace {
thread_local bool attach_refused = false;
}

extern "C" {

void kvp_report_attach(BOOL ok) {
  if (!ok) attach_refused = true;
}

HMODULE LoadLibraryA(LPCSTR path) {
  if (path == nullptr) return nullptr;
  attach_refused = false;
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module != nullptr && attach_refused) {
    dlclose(module);
    module = nullptr;
  }
  attach_refused = false;
  return module;
}

BOOL FreeLibrary(HMODULE module) { return module != nullptr && dlclose(module) == 0 ? TRUE : FALSE; }

HMODULE GetModuleHandleA(LPCSTR name) {
  return name == nullptr ? dlopen(nullptr, RTLD_NOW) : dlopen(name, RTLD_NOW | RTLD_NOLOAD);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(module, name));
}

}  // extern "C"
