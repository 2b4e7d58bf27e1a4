#include "host/cli/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "host/cli/terminal_width.h"
#include "host/os_services.h"

namespace kvhost::cli {
namespace {
constexpr int widest_bar = 40;
constexpr int narrowest_bar = 10;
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
  write_text(stderr, line + "\n");
}

void ProgressBar::finish() {
  std::lock_guard guard(lock_);
  clear();
  enabled_ = false;
}

void ProgressBar::clear() {
  if (drawn_ < 0) return;
  std::fprintf(stderr, "\r%*s\r", drawn_length_, "");
  drawn_ = -1;
}

void ProgressBar::draw() {
  const int total = std::accumulate(percents_.begin(), percents_.end(), 0);
  const int overall = total / static_cast<int>(percents_.size());
  if (overall == drawn_) return;  // redraw only when the number changes
  drawn_ = overall;
  char figures[64] = "";
  if (percents_.size() > 1) {
    std::snprintf(figures, sizeof figures, " %3d%%  %zu/%zu files", overall, done_, percents_.size());
  } else {
    std::snprintf(figures, sizeof figures, " %3d%%", overall);
  }
  std::string line = figures;
  // The whole line one column short of the terminal, so that it never wraps
  // (a wrapped line cannot be redrawn with a carriage return).
  const int room = terminal_columns() - 1 - static_cast<int>(line.size()) - 2;
  if (room >= narrowest_bar) {
    const int width = std::min(room, widest_bar);
    std::string bar(static_cast<size_t>(overall * width / 100), '#');
    bar.resize(static_cast<size_t>(width), '.');
    line = "[" + bar + "]" + line;
  }
  drawn_length_ = static_cast<int>(line.size());
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
}

}  // namespace kvhost::cli
