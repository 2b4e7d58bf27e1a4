// Runs xdlhost as a separate process, the way a user would.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/host/support/image_files.h"

namespace hosttest {

struct RunResult {
  int status = -1;             // exit status; -1 if it did not exit normally
  int signal = 0;              // the signal that ended it, if one did
  Bytes out;                   // standard output
  std::string err;             // standard error
  long peak_rss_kib = 0;       // with measure_peak_rss: the peak resident set size
};

struct RunOptions {
  std::map<std::string, std::string> environment;  // added to ours
  std::filesystem::path standard_input;             // empty: /dev/null
  bool measure_peak_rss = false;                    // run it under rss_probe
  std::filesystem::path standard_output = {};       // empty: a file read into RunResult::out
  bool standard_output_appends = false;             // opened as >> does, not as >
  std::vector<int> ignored_signals = {};            // ignored when it starts, as nohup does
  bool output_on_terminal = false;                  // standard output on a pseudo-terminal
  int error_terminal_columns = 0;                   // nonzero: standard error on one this wide
  std::vector<std::string> program = {};            // the words that start another xdlhost; empty: the built one
  std::vector<std::string> wrapper = {};            // words run first, given the xdlhost command after them
  bool close_standard_output = false;               // start it with descriptor 1 closed
};

// The built xdlhost with the given arguments; its standard output and error
// go through files in scratch.
RunResult run_xdlhost(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                      const RunOptions& options = {});

// How much more this build of xdlhost holds before it reads any input than a
// plain optimised build does (about 5 MiB then): a sanitizer's runtime and
// shadow memory, 0 in a plain build. Peak-memory bounds are stated for a plain
// build; a test adds this to them. Measured once, on `xdlhost --help`.
long build_overhead_rss_kib();

// xdlhost started and left running, for tests that signal it or run two at
// once; wait() collects what run_xdlhost returns.
class RunningXdlhost {
 public:
  RunningXdlhost(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                 const RunOptions& options = {});
  ~RunningXdlhost();  // kills it if it was not waited for
  RunningXdlhost(const RunningXdlhost&) = delete;
  RunningXdlhost& operator=(const RunningXdlhost&) = delete;

  void send(int signal_number) const;
  // True once its standard error holds text (polled, at most timeout_ms).
  bool wait_for_error_text(const std::string& text, int timeout_ms) const;
  RunResult wait();

 private:
  void close_terminals();

  RunOptions options_;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
  std::filesystem::path report_path_;
  int pid_ = 0;
  int output_terminal_ = -1;  // pseudo-terminals' master sides, open while it runs
  int error_terminal_ = -1;
};

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace hosttest
