// KVXDLget_ext and KVXDLget_ver: what the host is told, and how the error
// procedure and the option getter are registered and replaced.
#include <gtest/gtest.h>

#include <string>

#include "job/process_state.h"
#include "tests/plugin/begin_call.h"

using namespace testhost;

namespace {

class Registration : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { register_host(); }

  // A begin whose open fails: reports error 1 when an error procedure is set.
  static void failing_begin() {
    plugin_test::BeginCall call;
    call.output.open_result = 0;
    EXPECT_EQ(call.begin(plugin_test::bitmap_info(8, 8, 8)), nullptr);
  }

  // Whether a job's begin asked the host's getter for the quality.
  static bool begin_asks_for_quality() {
    reset();
    plugin_test::BeginCall call;
    EXPECT_NE(call.begin(plugin_test::bitmap_info(8, 8, 8)), nullptr);
    call.end();
    for (const std::string& line : call_log()) {
      if (line == "option LOSSY_QUALITY") return true;
    }
    return false;
  }
};

}  // namespace

TEST_F(Registration, GetExtSetsCapabilitiesAndReturnsTheFilter) {
  XDLINFO info{};
  info.capabilities = 0x12345678;
  info.error_proc = recording_error_proc();
  info.host_module = GetModuleHandleA(nullptr);
  EXPECT_STREQ(KVXDLget_ext(&info), "JPG;JPEG (*.JPG)");
  EXPECT_EQ(info.capabilities, 0xF8u);
  EXPECT_EQ(info.error_proc, recording_error_proc()) << "the host's fields are left alone";
}

TEST_F(Registration, GetVerReturnsTheVersion) { EXPECT_STREQ(KVXDLget_ver(), "1.00"); }

TEST_F(Registration, NullHostModuleKeepsTheEarlierGetter) {
  register_host(true, true);
  ASSERT_NE(option_getter, nullptr);
  XDLINFO info{};
  info.error_proc = recording_error_proc();
  EXPECT_STREQ(KVXDLget_ext(&info), "JPG;JPEG (*.JPG)");
  EXPECT_EQ(info.capabilities, 0xF8u);
  EXPECT_TRUE(begin_asks_for_quality());
}

TEST_F(Registration, HostModuleWithoutTheGetterClearsIt) {
  register_host(true, true);
  XDLINFO info{};
  // A module of the process that does not export TavXOptBlkGet.
#if defined(_WIN32)
  info.host_module = GetModuleHandleA("kernel32.dll");
#else
  info.host_module = GetModuleHandleA(KVJF_PLATFORM_SONAME);
#endif
  ASSERT_NE(info.host_module, nullptr);
  KVXDLget_ext(&info);
  EXPECT_EQ(option_getter, nullptr);
  EXPECT_FALSE(begin_asks_for_quality());
}

TEST_F(Registration, NullErrorProcedureStopsLaterReports) {
  register_host(/*with_error_proc=*/true);
  failing_begin();
  EXPECT_EQ(error_calls().size(), 1u);

  reset();
  register_host(/*with_error_proc=*/false);
  EXPECT_EQ(host_error_proc, nullptr);
  failing_begin();
  EXPECT_TRUE(error_calls().empty());

  register_host(/*with_error_proc=*/true);
  failing_begin();
  EXPECT_EQ(error_calls().size(), 1u) << "a later registration reports again";
}
