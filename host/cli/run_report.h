// --report FILE: one JSON object a line (JSON Lines) for each input of a
// batch, written and flushed as its job ends, so that a run that is
// cancelled or killed leaves the lines of everything that ended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace kvhost::cli {

struct ReportLine {
  std::string input;
  std::string output;   // empty: null (no output was planned)
  std::string status;   // converted, skipped, failed, cancelled
  int exit = 0;         // the status this input alone would give
  std::string message;  // empty when converted
  uint64_t bytes = 0;   // of the output written
  uint64_t milliseconds = 0;
};

// {"input":…,"output":…,"status":…,"exit":…,"message":…,"bytes":…,"milliseconds":…} and a new line.
std::string report_text(const ReportLine& line);

class RunReport {
 public:
  RunReport() = default;  // writes nothing
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // Creates (or empties) the file, or takes standard output for "-".
  // Empty on success, else why not.
  std::string open(const std::string& name);
  // From any thread. A write that fails is remembered; later ones are not tried.
  void write(const ReportLine& line);
  // Flushes and closes; false if any write failed (see failure()).
  bool close();
  const std::string& failure() const { return failure_; }

 private:
  std::mutex lock_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::string name_;
  std::string failure_;
};

}  // namespace kvhost::cli
