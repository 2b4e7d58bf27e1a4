// The library's entry procedure: instance handle, thread-local storage slot,
// the colour tables and the KVJF_SIMD limit, set up once per process.
#include <cstdlib>

#include "intake/color.h"
#include "job/process_state.h"
#include "plugin/simd_override.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      instance_handle = instance;
      tls_slot = TlsAlloc();
      if (tls_slot == TLS_OUT_OF_INDEXES) return FALSE;
      build_color_tables();
      limit_stage_forms(stage_form_from_text(std::getenv("KVJF_SIMD")));
      return TlsSetValue(tls_slot, nullptr) ? TRUE : FALSE;
    case DLL_THREAD_ATTACH:
      return TlsSetValue(tls_slot, nullptr) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      TlsFree(tls_slot);
      return TRUE;
    default:
      return TRUE;
  }
}
