/*
 * Brackets the test run with DllMain attach and detach, calling kvp_set_relocation(true) after a
 * successful attach outside Windows.
 */
#include "tests/support/attach.h"

#if !defined(_WIN32)
#include "platform/fault_control.h"
#endif

namespace testhost {

void PluginAttached::SetUp() {
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
#if !defined(_WIN32)
  kvp_set_relocation(true);
#endif
}

void PluginAttached::TearDown() { DllMain(test_instance, DLL_PROCESS_DETACH, nullptr); }

}  // namespace testhost
