#pragma once

#include <gtest/gtest.h>

#include "platform/win_services.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace testhost {

// The instance handle the tests attach the linked-in plug-in with.
inline HINSTANCE const test_instance = reinterpret_cast<HINSTANCE>(0x4B560000);

class PluginAttached : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace testhost
