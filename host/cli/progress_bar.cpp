#include "host/cli/progress_bar.h"

#include <cstdio>
#include <numeric>

namespace kvhost::cli {
namespace {
constexpr int bar_width = 40;
}

ProgressBar::ProgressBar(bool enabled, size_t jobs) : enabled_(enabled), percents_(jobs, 0) {}

void ProgressBar::update(size_t job, int percent) {
  if (!enabled_ || job >= percents_.size()) return;
  std::lock_guard guard(lock_);
  percents_[job] = percent;
  draw();
}

void ProgressBar::job_done(size_t job) {
  if (!enabled_ || job >= percents_.size()) return;
  std::lock_guard guard(lock_);
  percents_[job] = 100;
  ++done_;
  draw();
}

void ProgressBar::message(const std::string& line) {
  std::lock_guard guard(lock_);
  clear();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void ProgressBar::finish() {
  std::lock_guard guard(lock_);
  clear();
  enabled_ = false;
}

void ProgressBar::clear() {
  if (drawn_ < 0) return;
  std::fprintf(stderr, "\r%*s\r", bar_width + 32, "");
  drawn_ = -1;
}

void ProgressBar::draw() {
  const int total = std::accumulate(percents_.begin(), percents_.end(), 0);
  const int overall = total / static_cast<int>(percents_.size());
  if (overall == drawn_) return;  // redraw only when the number changes
  drawn_ = overall;
  const int filled = overall * bar_width / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(bar_width, '.');
  if (percents_.size() > 1) {
    std::fprintf(stderr, "\r[%s] %3d%%  %zu/%zu files", bar.c_str(), overall, done_, percents_.size());
  } else {
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), overall);
  }
  std::fflush(stderr);
}

}  // namespace kvhost::cli
