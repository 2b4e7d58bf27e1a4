// Our plug-in linked into the program, on our platform layer: attached with
// its DllMain, its stage forms set through the plug-in's in-process setter,
// its job memory read from the platform's counters.
#include "bench/encoders.h"
#include "job/process_state.h"
#include "platform/fault_control.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace bench {
namespace {
uint64_t live_before = 0;
StageForm process_forms = StageForm::avx2;  // what KVJF_SIMD allowed at attach
}  // namespace

void attach_plugin() {
  DllMain(reinterpret_cast<HINSTANCE>(0x4B560000), DLL_PROCESS_ATTACH, nullptr);
  process_forms = stage_form_limit();
  register_host({KVXDLget_ext, KVXDLbegin_write, KVXDLwrite_block, KVXDLend_write});
}

void force_sse2_forms() {
  if (process_forms == StageForm::avx2) process_forms = StageForm::sse2;
}

void choose_job_forms(bool reference_path) {
  limit_stage_forms(reference_path ? StageForm::reference : process_forms);
}

void reset_job_memory_peak() {
  live_before = kvp_memory().live_bytes;
  kvp_reset_memory_counters();
}

uint64_t job_memory_peak() { return kvp_memory().peak_bytes - live_before; }

}  // namespace bench
