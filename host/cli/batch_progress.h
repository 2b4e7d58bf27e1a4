// How far a batch has got, with each file weighted by its pixels (the
// plug-in's work grows with them), and the time left at the rate so far.
// A file's pixels are known once its job has begun; until then its weight
// is its size in bytes at the pixels per byte of the files begun so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvhost::cli {

class BatchProgress {
 public:
  explicit BatchProgress(std::vector<uint64_t> file_bytes);

  void begin(size_t job, uint64_t pixels);
  void update(size_t job, int percent);
  void done(size_t job);

  // 0..1 of the work.
  double fraction() const;
  size_t files() const { return jobs_.size(); }
  size_t files_done() const { return done_; }

 private:
  struct Job {
    uint64_t bytes = 0;
    std::optional<uint64_t> pixels;
    int percent = 0;
    bool finished = false;
  };
  std::vector<Job> jobs_;
  size_t done_ = 0;
};

// Seconds left when `fraction` of the work took `elapsed` seconds; nothing
// before there is a rate to go by (no progress yet, or under a second).
std::optional<double> seconds_left(double fraction, double elapsed);

// "0:42 left", "12:05 left", "1:02:03 left".
std::string time_left_text(double seconds);

}  // namespace kvhost::cli
