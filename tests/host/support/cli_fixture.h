// A test that runs xdlhost in its own scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/support/image_files.h"
#include "tests/host/support/process.h"

namespace hosttest {

// The exit statuses host/README.md documents.
inline constexpr int status_ok = 0;
inline constexpr int status_usage = 2;
inline constexpr int status_input = 3;
inline constexpr int status_output = 4;
inline constexpr int status_plugin = 5;
inline constexpr int status_cancelled = 130;

class CliTest : public ::testing::Test {
 protected:
  RunResult xdlhost(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return run_xdlhost(arguments, dir_.path(), options);
  }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  std::string put(const std::string& name, const Bytes& bytes) const {
    write_file(dir_ / name, bytes);
    return file(name);
  }
  // Converts and returns the JPEG bytes; fails the test if it did not work.
  Bytes convert(const std::string& input, const std::vector<std::string>& extra = {}) {
    const std::string output = file("out-" + std::to_string(counter_++) + ".jpg");
    std::vector<std::string> arguments = {"convert", input, output};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const RunResult run = xdlhost(arguments);
    EXPECT_EQ(run.status, status_ok) << run.err;
    return read_file(output);
  }

  ScratchDir dir_;
  int counter_ = 0;
};

}  // namespace hosttest
