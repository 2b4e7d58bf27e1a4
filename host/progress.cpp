#include "host/progress.h"

#include <algorithm>

#include "host/cancellation.h"

namespace kvhost {

JobProgress::JobProgress(const ProgressSettings& settings, uint64_t bytes_total) : settings_(settings) {
  // The plug-in counts in signed 32 bits; a larger image reports a percentage
  // that stops short, but cancelling still works.
  const uint64_t total = std::min<uint64_t>(bytes_total, INT32_MAX);
  record_.bytes_total = static_cast<int32_t>(total);
  record_.report_interval = static_cast<int32_t>(total / 100);
  record_.user_value = reinterpret_cast<uintptr_t>(this);
  record_.progress_proc = &JobProgress::procedure;
}

int32_t XDL_CALL JobProgress::procedure(int32_t /*zero*/, int32_t percent, uintptr_t user_value) {
  return reinterpret_cast<JobProgress*>(user_value)->report(percent);
}

int32_t JobProgress::report(int32_t percent) noexcept {
  ++calls_;
  if (cancel_requested() || (settings_.cancel_at_call != 0 && calls_ == settings_.cancel_at_call)) {
    cancelled_ = true;
    return 0;  // asks the plug-in to stop
  }
  if (settings_.on_report) {
    try {
      settings_.on_report(std::clamp(percent, 0, 100));
    } catch (...) {
      // A display that fails must not take the job down, nor throw into the plug-in.
    }
  }
  return 1;
}

}  // namespace kvhost
