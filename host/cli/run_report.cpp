/*
 * Writes a JSON line for each finished input to a file or standard output, from whichever thread
 * ends it. open works outside the lock, so it must come before threads call write. The first
 * failure stays in failure_, stops later writes and makes close return false.
 */
#include "host/cli/run_report.h"

#include <cerrno>
#include <cstring>

#include "host/cli/json_text.h"
#include "host/os_services.h"

namespace kvhost::cli {

std::string report_text(const ReportLine& line) {
  std::string text = "{\"input\":" + json_string(line.input);
  text += ",\"output\":" + (line.output.empty() ? std::string("null") : json_string(line.output));
  text += ",\"status\":" + json_string(line.status);
  text += ",\"exit\":" + std::to_string(line.exit);
  text += ",\"message\":" + json_string(line.message);
  text += ",\"bytes\":" + std::to_string(line.bytes);
  text += ",\"milliseconds\":" + std::to_string(line.milliseconds);
  text += "}\n";
  return text;
}

RunReport::~RunReport() { close(); }

std::string RunReport::open(const std::string& name) {
  name_ = name == "-" ? "(standard output)" : name;
  if (name == "-") {
    set_binary_mode(stdout);
    // owned_ stays false, so close flushes standard output but leaves it open.
    file_ = stdout;
    return {};
  }
  errno = 0;
  file_ = open_file(path_from_text(name), "wb");
  if (file_ == nullptr) return name + ": the report cannot be created: " + std::strerror(errno);
  owned_ = true;
  return {};
}

void RunReport::write(const ReportLine& line) {
  // Built before the lock is taken, so that threads do not wait for each other's formatting.
  const std::string text = report_text(line);
  std::lock_guard guard(lock_);
  if (file_ == nullptr || !failure_.empty()) return;
  // Cleared so that the message cannot name an error left by an earlier call.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    failure_ = name_ + ": writing the report failed: " + std::strerror(errno);
  }
}

bool RunReport::close() {
  std::lock_guard guard(lock_);
  if (file_ != nullptr) {
    errno = 0;
    const bool closed = owned_ ? std::fclose(file_) == 0 : std::fflush(file_) == 0;
    if (!closed && failure_.empty()) failure_ = name_ + ": writing the report failed: " + std::strerror(errno);
    // A second close, such as the destructor's, then touches no file and gives the same answer.
    file_ = nullptr;
  }
  return failure_.empty();
}

}  // namespace kvhost::cli
