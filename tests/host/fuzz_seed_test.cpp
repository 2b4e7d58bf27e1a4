// The fuzzers' seeds and the inputs that once made them fail, run through
// the same harness code in the normal (and sanitizer) builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fuzz/read_image.h"
#include "tests/host/support/image_files.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace hosttest {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  return files;
}

TEST(FuzzSeeds, ReaderSeedsAreReadThrough) {
  const auto seeds = files_in(fs::path(SEED_DIR) / "fuzz_readers");
  ASSERT_GE(seeds.size(), 10u);
  for (const auto& seed : seeds) {
    const Bytes bytes = read_file(seed);
    EXPECT_TRUE(kvfuzz::read_whole_image(bytes.data(), bytes.size())) << seed << " is refused";
  }
}

TEST(FuzzSeeds, ReaderRegressionsDoNotCrash) {
  for (const auto& input : files_in(fs::path(REGRESSION_DIR) / "fuzz_readers")) {
    const Bytes bytes = read_file(input);
    kvfuzz::read_whole_image(bytes.data(), bytes.size());
  }
}

// The exports harness aborts on any broken promise of the plug-in.
TEST(FuzzSeeds, ExportSeedsAndRegressionsPass) {
  ASSERT_EQ(LLVMFuzzerInitialize(nullptr, nullptr), 0);
  auto inputs = files_in(fs::path(SEED_DIR) / "fuzz_exports");
  ASSERT_GE(inputs.size(), 4u);
  for (const auto& input : files_in(fs::path(REGRESSION_DIR) / "fuzz_exports")) inputs.push_back(input);
  for (const auto& input : inputs) {
    const Bytes bytes = read_file(input);
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << input;
  }
}

}  // namespace
}  // namespace hosttest
