// A progress bar on standard error for one or more jobs at once, fed from
// the plug-in's progress calls. Messages go through it so that they do not
// land in the middle of the bar.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace kvhost::cli {

class ProgressBar {
 public:
  // A disabled bar draws nothing but still prints messages.
  ProgressBar(bool enabled, size_t jobs);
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
  std::mutex lock_;
  std::vector<int> percents_;
  size_t done_ = 0;
  int drawn_ = -1;  // the overall percentage on screen, -1: nothing drawn
  int drawn_length_ = 0;
};

}  // namespace kvhost::cli
