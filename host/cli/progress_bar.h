// A progress bar on standard error for one or more jobs at once, fed from
// the plug-in's progress calls. Messages go through it so that they do not
// land in the middle of the bar.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/cli/batch_progress.h"

namespace kvhost::cli {

class ProgressBar {
 public:
  // A disabled bar draws nothing but still prints messages. Jobs weigh the
  // same until they begin.
  ProgressBar(bool enabled, size_t jobs);
  // A batch: the inputs' sizes stand for their pixels until they begin;
  // the bar shows the time left.
  ProgressBar(bool enabled, std::vector<uint64_t> file_bytes);
  void begin(size_t job, uint64_t pixels);
  void update(size_t job, int percent);
  void job_done(size_t job);
  // Prints a line to standard error, above the bar.
  void message(const std::string& line);
  // Clears the bar for good.
  void finish();

 private:
  void draw();  // with lock_ held
  void clear();

  bool enabled_;
  bool batch_;
  std::mutex lock_;
  BatchProgress progress_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::string drawn_;  // the figures on screen; empty: nothing drawn
  int drawn_length_ = 0;
};

}  // namespace kvhost::cli
