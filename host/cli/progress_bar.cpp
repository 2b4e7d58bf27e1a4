/*
 * Keeps one line on standard error current while jobs run. The jobs' calls take the lock and feed
 * a shared BatchProgress, whose overall fraction draw turns into figures and, where there is room,
 * a bar. drawn_ and drawn_length_ remember what is on screen, so that a message or finish can wipe
 * it first.
 */
#include "host/cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "host/cli/terminal_width.h"

namespace kvhost::cli {
namespace {
constexpr int widest_bar = 40;
constexpr int narrowest_bar = 10;
}

ProgressBar::ProgressBar(bool enabled, size_t jobs)
    : enabled_(enabled), batch_(false), progress_(std::vector<uint64_t>(jobs, 1)) {}

ProgressBar::ProgressBar(bool enabled, std::vector<uint64_t> file_bytes)
    : enabled_(enabled), batch_(true), progress_(std::move(file_bytes)) {}

// Draws nothing itself: the job's new weight shows at the next update or job_done.
void ProgressBar::begin(size_t job, uint64_t pixels) {
  if (!enabled_) return;
  std::lock_guard guard(lock_);
  progress_.begin(job, pixels);
}

void ProgressBar::update(size_t job, int percent) {
  if (!enabled_) return;
  std::lock_guard guard(lock_);
  progress_.update(job, percent);
  draw();
}

void ProgressBar::job_done(size_t job) {
  if (!enabled_) return;
  std::lock_guard guard(lock_);
  progress_.done(job);
  draw();
}

void ProgressBar::message(const std::string& line) {
  std::lock_guard guard(lock_);
  // Emptying drawn_ also makes the next draw repaint, even when the figures have not changed
  // since.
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
  if (drawn_.empty()) return;
  std::fprintf(stderr, "\r%*s\r", drawn_length_, "");
  drawn_.clear();
}

void ProgressBar::draw() {
  if (!enabled_ || progress_.files() == 0) return;
  const int overall = static_cast<int>(progress_.fraction() * 100);
  char figures[96] = "";
  if (progress_.files() > 1) {
    std::snprintf(figures, sizeof figures, " %3d%%  %zu/%zu files", overall, progress_.files_done(),
                  progress_.files());
  } else {
    std::snprintf(figures, sizeof figures, " %3d%%", overall);
  }
  std::string line = figures;
  const int columns = terminal_columns();
  if (batch_) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const auto left = seconds_left(progress_.fraction(), elapsed);
    // The 2 is the gap before the time; when both do not fit, the time is left out.
    if (left && static_cast<int>(line.size() + 2 + time_left_text(*left).size()) < columns) {
      line += "  " + time_left_text(*left);
    }
  }
  if (line == drawn_) return;  // redraw only when the figures change
  drawn_ = line;
  // The whole line one column short of the terminal, so that it never wraps
  // (a wrapped line cannot be redrawn with a carriage return).
  const int room = columns - 1 - static_cast<int>(line.size()) - 2;
  // The last 2 taken off above is for the brackets. At 80 columns, 5 characters of figures leave a
  // room of 72, so the bar is 40 wide and 50% fills 50 * 40 / 100 = 20 of it. At 15 columns the
  // room is 7 and the figures stand alone.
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
