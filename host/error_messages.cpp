#include "host/error_messages.h"

#include <map>
#include <mutex>
#include <thread>

namespace kvhost {
namespace {

// Each thread's reports, by thread. Not a thread_local vector: with the
// mingw-w64 runtime linked statically, a thread_local's destructor runs at
// thread exit after its storage has already been freed, and corrupts the heap.
std::mutex collected_lock;
std::map<std::thread::id, std::vector<PluginReport>> collected_by_thread;

int32_t XDL_CALL record_report(HINSTANCE /*instance*/, int32_t code, const char* module_name,
                               const char* output_name) {
  try {
    std::lock_guard guard(collected_lock);
    collected_by_thread[std::this_thread::get_id()].push_back(
        {code, module_name == nullptr ? "" : module_name, output_name == nullptr ? "" : output_name});
  } catch (...) {
    // Out of memory while reporting: the job fails anyway; throw nothing into the plug-in.
  }
  return 0;
}

const char* meaning(int32_t code) {
  switch (code) {
    case XDL_ERR_OPEN: return "the output cannot be opened";
    case XDL_ERR_HEADER_SHORT: return "writing the JPEG header failed";
    case XDL_ERR_NO_MEMORY: return "the plug-in ran out of memory";
    case XDL_ERR_BAD_BITMAP: return "the plug-in cannot encode this bitmap (bit depth or size)";
    default: return "unknown error";
  }
}

}  // namespace

XDLERRORPROC error_procedure() { return record_report; }

void start_collecting_reports() {
  std::lock_guard guard(collected_lock);
  collected_by_thread.erase(std::this_thread::get_id());
}

std::vector<PluginReport> take_reports() {
  std::lock_guard guard(collected_lock);
  const auto found = collected_by_thread.find(std::this_thread::get_id());
  if (found == collected_by_thread.end()) return {};
  std::vector<PluginReport> out = std::move(found->second);
  collected_by_thread.erase(found);
  return out;
}

Outcome outcome_of(int32_t code) {
  switch (code) {
    case XDL_ERR_OPEN:
    case XDL_ERR_HEADER_SHORT: return Outcome::output_error;
    case XDL_ERR_BAD_BITMAP: return Outcome::input_error;
    default: return Outcome::plugin_error;
  }
}

std::string describe(const PluginReport& report) {
  const std::string module = report.module.empty() ? "plug-in" : report.module;
  return report.output + ": " + meaning(report.code) + " (" + module + " error " +
         std::to_string(report.code) + ")";
}

}  // namespace kvhost
