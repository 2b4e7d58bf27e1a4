// Our plug-in linked into the program, on our platform layer: attached with
// its DllMain, its job memory read from the platform's counters.
#include "bench/encoders.h"
#include "platform/fault_control.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace bench {
namespace {
uint64_t live_before = 0;
}

void attach_plugin() {
  DllMain(reinterpret_cast<HINSTANCE>(0x4B560000), DLL_PROCESS_ATTACH, nullptr);
  register_host({KVXDLget_ext, KVXDLbegin_write, KVXDLwrite_block, KVXDLend_write});
}

void reset_job_memory_peak() {
  live_before = kvp_memory().live_bytes;
  kvp_reset_memory_counters();
}

uint64_t job_memory_peak() { return kvp_memory().peak_bytes - live_before; }

}  // namespace bench
