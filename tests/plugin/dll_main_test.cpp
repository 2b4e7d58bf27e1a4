// DllMain by reason code: what attach keeps and reserves, what detach frees.
#include <gtest/gtest.h>

#include "tests/plugin/dll_entry_fixture.h"

using namespace plugin_test;

// Checks attach and detach by what they leave behind: the instance handed to the error procedure
// and the thread storage slot in tls_slot. The fixture has already detached the plug-in when a
// body starts, so each test attaches for itself and detaches again before TearDown makes its own
// attach.
TEST_F(DllEntry, AttachKeepsTheInstanceForErrorReports) {
  ASSERT_TRUE(DllMain(other_instance, DLL_PROCESS_ATTACH, nullptr));
  plugin_test::BeginCall call;
  call.output.open_result = 0;
  EXPECT_EQ(call.begin(plugin_test::bitmap_info(8, 8, 8)), nullptr);
  ASSERT_EQ(error_calls().size(), 1u);
  EXPECT_EQ(error_calls()[0].instance, other_instance);
  EXPECT_TRUE(DllMain(other_instance, DLL_PROCESS_DETACH, nullptr));
}

TEST_F(DllEntry, AttachReservesASlotSetToNull) {
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  const DWORD slot = tls_slot;
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(TlsGetValue(slot), nullptr) << "attach sets the slot to null";
  EXPECT_TRUE(TlsSetValue(slot, marker));
  EXPECT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
}

TEST_F(DllEntry, ThreadAttachClearsTheSlot) {
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  // Attach has already left null in the slot, so without the marker the check below would pass
  // even if thread attach did nothing.
  ASSERT_TRUE(TlsSetValue(tls_slot, marker));
  EXPECT_TRUE(DllMain(test_instance, DLL_THREAD_ATTACH, nullptr));
  EXPECT_EQ(TlsGetValue(tls_slot), nullptr);
  EXPECT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
}
