// The library's entry procedure: instance handle, thread-local storage slot
// and the colour tables, set up once per process.
#include "intake/color.h"
#include "plugin/process_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      instance_handle = instance;
      tls_slot = TlsAlloc();
      if (tls_slot == TLS_OUT_OF_INDEXES) return FALSE;
      build_color_tables();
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
