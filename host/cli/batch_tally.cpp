/*
 * Sorts a batch's results into converted, failed and skipped for a one-line tally, and tells
 * separately whether some result is not ok.
 */
#include "host/cli/batch_tally.h"

#include <algorithm>

namespace kvhost::cli {

std::string batch_tally(const std::vector<std::string>& inputs, const std::vector<JobResult>& results) {
  size_t converted = 0;
  size_t failed = 0;
  std::vector<std::string> skipped;
  // Result i belongs to input i; the shorter list ends the loop.
  for (size_t i = 0; i < results.size() && i < inputs.size(); ++i) {
    // Tested before the outcome, so that a skipped job is not counted as failed too.
    if (results[i].skipped) {
      skipped.push_back(inputs[i]);
    } else if (results[i].outcome == Outcome::ok) {
      ++converted;
    } else {
      ++failed;  // cancelled while it ran counts here: it was begun and not finished
    }
  }
  std::string text = "batch: " + std::to_string(converted) + " converted, " + std::to_string(failed) +
                     " failed, " + std::to_string(skipped.size()) + " skipped";
  if (!skipped.empty()) {
    text += " (cancelled before they began:";
    for (const auto& input : skipped) text += " " + input;
    text += ")";
  }
  return text;
}

// False for an empty list.
bool anything_went_wrong(const std::vector<JobResult>& results) {
  return std::any_of(results.begin(), results.end(), [](const JobResult& r) { return r.outcome != Outcome::ok; });
}

}  // namespace kvhost::cli
