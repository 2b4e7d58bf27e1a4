// DllMain against the native stand-in's thread storage, which tells a freed
// slot from a reserved one (Windows does not) and can be made to fail; the
// reasons it ignores; the built library under the native loader.
#include <gtest/gtest.h>

#include "platform/fault_control.h"
#include "tests/plugin/dll_entry_fixture.h"

using namespace plugin_test;

namespace {

class DllEntryFaults : public DllEntry {
 protected:
  void TearDown() override {
    kvp_fail_nth_tls_alloc(0);
    kvp_fail_nth_tls_set(0);
    DllEntry::TearDown();
  }
};

}  // namespace

TEST_F(DllEntryFaults, DetachFreesTheSlot) {
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  const DWORD slot = tls_slot;
  EXPECT_TRUE(TlsSetValue(slot, marker));
  EXPECT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
  EXPECT_FALSE(TlsSetValue(slot, marker)) << "the slot was freed";
}

TEST_F(DllEntryFaults, AttachFailsWithoutAThreadStorageSlot) {
  kvp_fail_nth_tls_alloc(1);
  EXPECT_FALSE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
}

TEST_F(DllEntryFaults, AttachFailsWhenTheSlotCannotBeSet) {
  kvp_fail_nth_tls_set(1);
  EXPECT_FALSE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  // The loader detaches a library whose attach failed.
  EXPECT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
}

TEST_F(DllEntryFaults, ThreadAttachFailsWhenTheSlotCannotBeSet) {
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  kvp_fail_nth_tls_set(1);
  EXPECT_FALSE(DllMain(test_instance, DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
}

class IgnoredReason : public DllEntryFaults, public testing::WithParamInterface<DWORD> {};

// Thread detach and unknown reasons touch nothing: not the slot, not the
// instance, not the TLS services (an armed failure stays armed).
TEST_P(IgnoredReason, DoesNothingAndReturnsOne) {
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  const DWORD slot = tls_slot;
  ASSERT_TRUE(TlsSetValue(slot, marker));
  kvp_fail_nth_tls_alloc(1);
  kvp_fail_nth_tls_set(1);
  EXPECT_TRUE(DllMain(other_instance, GetParam(), nullptr));
  EXPECT_EQ(tls_slot, slot);
  EXPECT_EQ(instance_handle, test_instance);
  EXPECT_EQ(TlsGetValue(slot), marker);
  EXPECT_FALSE(TlsSetValue(slot, nullptr)) << "the armed set failure was not used up";
  const DWORD spare = TlsAlloc();
  EXPECT_EQ(spare, TLS_OUT_OF_INDEXES) << "the armed alloc failure was not used up";
  if (spare != TLS_OUT_OF_INDEXES) TlsFree(spare);
  EXPECT_TRUE(TlsSetValue(slot, nullptr));
  EXPECT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Reasons, IgnoredReason, testing::Values(DLL_THREAD_DETACH, DWORD{7}));

#if defined(KVJF_PLUGIN_LIBRARY)
// The built library under the native loader: a refused attach fails the load.
class PluginLoad : public testing::Test {
 protected:
  void TearDown() override {
    kvp_fail_nth_tls_alloc(0);
    kvp_fail_nth_tls_set(0);
  }
};

TEST_F(PluginLoad, LoadsAndExportsTheSixProcedures) {
  HMODULE module = LoadLibraryA(KVJF_PLUGIN_LIBRARY);
  ASSERT_NE(module, nullptr);
  for (const char* name :
       {"KVXDLget_ext", "KVXDLbegin_write", "KVXDLwrite_block", "KVXDLend_write", "KVXDLget_ver", "WEP"}) {
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  }
  EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr) << "only the six are exported";
  const auto get_ver = find_procedure<KVXDLGETVERPROC>(module, "KVXDLget_ver");
  ASSERT_NE(get_ver, nullptr);
  EXPECT_STREQ(get_ver(), "1.00");
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(PluginLoad, FailsWhenNoThreadStorageSlotIsFree) {
  kvp_fail_nth_tls_alloc(1);
  EXPECT_EQ(LoadLibraryA(KVJF_PLUGIN_LIBRARY), nullptr);
}

TEST_F(PluginLoad, FailsWhenTheSlotCannotBeSet) {
  kvp_fail_nth_tls_set(1);
  EXPECT_EQ(LoadLibraryA(KVJF_PLUGIN_LIBRARY), nullptr);
}
#endif
