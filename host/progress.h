// The progress record of one job and the progress procedure behind it: it
// passes the plug-in's percentages on and answers "cancel" once Ctrl-C was
// pressed (or, as a test hook, at a chosen call).
#pragma once

#include <cstdint>
#include <functional>

#include "include/xdl_host.h"

namespace kvhost {

struct ProgressSettings {
  std::function<void(int32_t percent)> on_report;  // may be empty; must not throw
  std::function<void(uint64_t pixels)> on_begin;   // once the job has begun; may be empty; must not throw
  int cancel_at_call = 0;  // 1 = the first call; 0 = never (besides Ctrl-C)
};

class JobProgress {
 public:
  // bytes_total: the image's stride x height; reports come about every 1%.
  JobProgress(const ProgressSettings& settings, uint64_t bytes_total);
  JobProgress(const JobProgress&) = delete;
  JobProgress& operator=(const JobProgress&) = delete;

  XDLPROGRESS* record() { return &record_; }
  bool cancelled() const { return cancelled_; }
  int calls() const { return calls_; }

 private:
  static int32_t XDL_CALL procedure(int32_t zero, int32_t percent, uintptr_t user_value);
  int32_t report(int32_t percent) noexcept;

  XDLPROGRESS record_{};
  const ProgressSettings& settings_;
  int calls_ = 0;
  bool cancelled_ = false;
};

}  // namespace kvhost
