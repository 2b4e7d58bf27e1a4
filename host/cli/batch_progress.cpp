/*
 * Holds one record per job, found by the job's index in the batch, and sums them afresh on each
 * call of fraction(). seconds_left turns such a fraction and the time spent into an estimate, and
 * time_left_text puts that into words. Nothing here locks, so calls from several threads must be
 * kept apart by the caller.
 */
#include "host/cli/batch_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kvhost::cli {

BatchProgress::BatchProgress(std::vector<uint64_t> file_bytes) {
  jobs_.resize(file_bytes.size());
  // At least 1, so that an empty file still has a weight and known_bytes is above zero once a job
  // has begun.
  for (size_t i = 0; i < file_bytes.size(); ++i) jobs_[i].bytes = std::max<uint64_t>(file_bytes[i], 1);
}

void BatchProgress::begin(size_t job, uint64_t pixels) {
  if (job < jobs_.size()) jobs_[job].pixels = pixels;
}

void BatchProgress::update(size_t job, int percent) {
  if (job < jobs_.size()) jobs_[job].percent = std::clamp(percent, 0, 100);
}

void BatchProgress::done(size_t job) {
  // A repeated call must not raise done_ twice for one job.
  if (job >= jobs_.size() || jobs_[job].finished) return;
  jobs_[job].finished = true;
  jobs_[job].percent = 100;
  ++done_;
}

double BatchProgress::fraction() const {
  double known_pixels = 0;
  double known_bytes = 0;
  for (const Job& job : jobs_) {
    if (job.pixels) {
      known_pixels += static_cast<double>(*job.pixels);
      known_bytes += static_cast<double>(job.bytes);
    }
  }
  // Before any file has begun, bytes stand for pixels one for one.
  const double pixels_per_byte = known_bytes > 0 ? known_pixels / known_bytes : 1.0;
  // Files of 100 and 300 bytes, the first begun with 1000 pixels and at 50 percent: 10 pixels per
  // byte, weights 1000 and 3000, so 500 / 4000 = 0.125.
  double total = 0;
  double finished = 0;
  for (const Job& job : jobs_) {
    const double weight = job.pixels ? static_cast<double>(*job.pixels) : static_cast<double>(job.bytes) * pixels_per_byte;
    total += weight;
    finished += weight * job.percent / 100.0;
  }
  return total > 0 ? std::min(finished / total, 1.0) : 1.0;
}

std::optional<double> seconds_left(double fraction, double elapsed) {
  if (fraction <= 0 || elapsed < 1.0) return std::nullopt;
  // A quarter done in 10 s: 10 * 0.75 / 0.25 = 30 s left.
  return std::max(0.0, elapsed * (1.0 - fraction) / fraction);
}

std::string time_left_text(double seconds) {
  // Rounded up, so 0.2 s shows as 0:01, and capped at 99:59:59.
  const auto whole = static_cast<long long>(std::ceil(std::min(seconds, 359999.0)));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld left", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld left", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace kvhost::cli
