// The fuzzers' seeds and the inputs that once made them fail (fuzz/regressions,
// one folder per fuzzer), run through the same harness code in the normal and
// sanitizer builds. The harnesses abort on a broken promise, which fails this
// program.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fuzz/harnesses.h"
#include "fuzz/read_image.h"
#include "tests/host/support/image_files.h"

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

std::vector<fs::path> seeds(const char* fuzzer) { return files_in(fs::path(SEED_DIR) / fuzzer); }
std::vector<fs::path> regressions(const char* fuzzer) { return files_in(fs::path(REGRESSION_DIR) / fuzzer); }

// A missing or empty folder would let the regression runs below pass on
// nothing. (A fuzzer that never failed has no folder of its own.)
TEST(FuzzSeeds, TheRegressionFolderHoldsInputs) {
  size_t inputs = 0;
  for (const char* fuzzer : {"fuzz_readers", "fuzz_exports", "fuzz_cli"}) inputs += regressions(fuzzer).size();
  EXPECT_GT(inputs, 0u) << REGRESSION_DIR << " is missing or empty";
}

TEST(FuzzSeeds, ReaderSeedsAreReadThrough) {
  const auto inputs = seeds("fuzz_readers");
  ASSERT_GE(inputs.size(), 10u);
  for (const auto& seed : inputs) {
    const Bytes bytes = read_file(seed);
    EXPECT_TRUE(kvfuzz::read_whole_image(bytes.data(), bytes.size())) << seed << " is refused";
  }
}

TEST(FuzzSeeds, ReaderRegressionsDoNotCrash) {
  for (const auto& input : regressions("fuzz_readers")) {
    const Bytes bytes = read_file(input);
    kvfuzz::read_whole_image(bytes.data(), bytes.size());
  }
}

TEST(FuzzSeeds, ExportSeedsAndRegressionsPass) {
  kvfuzz::attach_plugin();
  auto inputs = seeds("fuzz_exports");
  ASSERT_GE(inputs.size(), 4u);
  for (const auto& input : regressions("fuzz_exports")) inputs.push_back(input);
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.string());
    const Bytes bytes = read_file(input);
    kvfuzz::run_export_input(bytes.data(), bytes.size());
  }
}

TEST(FuzzSeeds, CommandLineSeedsAndRegressionsPass) {
  auto inputs = seeds("fuzz_cli");
  ASSERT_GE(inputs.size(), 4u);
  for (const auto& input : regressions("fuzz_cli")) inputs.push_back(input);
  for (const auto& input : inputs) {
    const Bytes bytes = read_file(input);
    kvfuzz::run_cli_input(bytes.data(), bytes.size());
  }
}

}  // namespace
}  // namespace hosttest
