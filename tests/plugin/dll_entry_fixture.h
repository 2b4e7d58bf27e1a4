// DllMain by reason code. The test program attached the plug-in once before
// any test; each test here starts from a detach and the fixture attaches
// again afterwards, so the process state is as every other test expects.
#pragma once

#include <gtest/gtest.h>

#include "job/process_state.h"
#include "tests/plugin/begin_call.h"
#include "tests/support/attach.h"

namespace plugin_test {

using namespace testhost;

inline HINSTANCE const other_instance = reinterpret_cast<HINSTANCE>(0x51000000);
inline void* const marker = reinterpret_cast<void*>(0x5EED);

class DllEntry : public testing::Test {
 protected:
  void SetUp() override {
    register_host();
    reset();
    ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
  }
  void TearDown() override { ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr)); }
};

}  // namespace plugin_test
