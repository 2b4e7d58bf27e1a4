// The main of every test program: the plug-in is linked in, so its process
// attach runs here, and every job runs with relocation on so that any
// address kept inside the record from one call to the next fails a test.
#include <gtest/gtest.h>

#include "tests/support/attach.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new testhost::PluginAttached);
  return RUN_ALL_TESTS();
}
