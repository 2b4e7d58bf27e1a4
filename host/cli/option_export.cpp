// TavXOptBlkGet, which the plug-in looks up by name in the module the host
// registers: this executable. Natively it reaches the dynamic symbol table
// through cli/host_exports.list; on Windows through dllexport, with the
// stdcall decoration stripped at link time (--kill-at in host/CMakeLists.txt).
#include "host/options.h"
#include "include/xdl_host.h"

#if defined(_WIN32)
#define XDLHOST_EXPORT __declspec(dllexport)
#else
#define XDLHOST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" XDLHOST_EXPORT int32_t XDL_CALL TavXOptBlkGet(void* option_block, const char* key, char* text) {
  return kvhost::answer_option(option_block, key, text);
}
