/*
 * Sorts the results into converted, failed and skipped, and keeps the names of inputs skipped for
 * a clash or a cancellation so that the line can list them. The two vectors run in parallel: the
 * result at i belongs to the input at i.
 */
#include "host/cli/batch_tally.h"

#include <algorithm>

namespace kvhost::cli {

std::string batch_tally(const std::vector<std::string>& inputs, const std::vector<JobResult>& results) {
  size_t converted = 0;
  size_t failed = 0;
  size_t skipped = 0;
  size_t up_to_date = 0;
  std::vector<std::string> clashing;
  std::vector<std::string> cancelled;
  for (size_t i = 0; i < results.size() && i < inputs.size(); ++i) {
    // A job that ran is fully counted in its case; continue goes on with the loop, past the
    // ++skipped that the other cases break out to.
    switch (results[i].skipped) {
      case Skip::no:
        // Cancelled while it ran counts as failed: it was begun and not finished.
        ++(results[i].outcome == Outcome::ok ? converted : failed);
        continue;
      case Skip::up_to_date: ++up_to_date; break;
      case Skip::clash: clashing.push_back(inputs[i]); break;
      case Skip::cancelled: cancelled.push_back(inputs[i]); break;
    }
    ++skipped;
  }
  std::string text = "batch: " + std::to_string(converted) + " converted, " + std::to_string(failed) +
                     " failed, " + std::to_string(skipped) + " skipped";
  std::vector<std::string> reasons;
  if (up_to_date != 0) reasons.push_back(std::to_string(up_to_date) + " up to date");
  const auto named = [&reasons](const char* why, const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::string reason = why;
    for (const auto& name : names) reason += " " + name;
    reasons.push_back(reason);
  };
  named("sharing an output:", clashing);
  named("cancelled before they began:", cancelled);
  // With 2 up to date and a.png clashing this adds " (2 up to date; sharing an output: a.png";
  // without reasons there are no brackets.
  for (size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? " (" : "; ") + reasons[i];
  if (!reasons.empty()) text += ")";
  return text;
}

bool anything_went_wrong(const std::vector<JobResult>& results) {
  // Goes by outcome alone, so a skipped input whose outcome is not ok counts as well.
  return std::any_of(results.begin(), results.end(), [](const JobResult& r) { return r.outcome != Outcome::ok; });
}

}  // namespace kvhost::cli
