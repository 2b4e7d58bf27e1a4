/*
 * Plays the host for the plug-in: file, error, progress and option procedures that log each call
 * and answer as the test has set them up. An open gives the RecordingOutput a new handle, and
 * later file calls find it again through a map under a lock. The call log and error list are
 * shared by all jobs and have no lock, so jobs that use them must not run at the same time. Call
 * reset between cases to start both lists empty.
 */
#include "tests/support/test_host.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace testhost {
namespace {

std::mutex outputs_lock;
std::unordered_map<uint32_t, RecordingOutput*> outputs;
uint32_t next_handle = 0x100;

// The lock covers only the lookup, and entries stay in the map after close, so an output must
// outlive every call made with its handle.
RecordingOutput* output_for(uint32_t handle) {
  std::lock_guard guard(outputs_lock);
  auto found = outputs.find(handle);
  return found == outputs.end() ? nullptr : found->second;
}

void log(std::string line) { call_log().push_back(std::move(line)); }

int32_t XDL_CDECL record_open(void* target, uint32_t mode, uint32_t* handle) {
  auto* out = static_cast<RecordingOutput*>(target);
  log("open " + std::to_string(mode));
  out->opens++;
  {
    // The handle is registered even when open_result is set to a refusal.
    std::lock_guard guard(outputs_lock);
    out->handle = next_handle++;
    outputs[out->handle] = out;
  }
  *handle = out->handle;
  return out->open_result;
}

int32_t XDL_CDECL record_close(uint32_t handle) {
  log("close");
  if (RecordingOutput* out = output_for(handle)) out->closes++;
  return 0;
}

int32_t XDL_CDECL record_spare() {
  log("spare");
  return 0;
}

int32_t XDL_CDECL record_write(uint32_t handle, const void* bytes, uint32_t count) {
  log("write " + std::to_string(count));
  RecordingOutput* out = output_for(handle);
  if (out == nullptr) return 0;
  const auto* p = static_cast<const uint8_t*>(bytes);
  out->bytes.insert(out->bytes.end(), p, p + count);
  const size_t index = out->write_sizes.size();
  out->write_sizes.push_back(count);
  // The bytes are recorded in full and only the answer is short: with short_write 0, a first write
  // of 33 bytes returns 32.
  if (out->short_write && *out->short_write == index) return static_cast<int32_t>(count) - 1;
  return static_cast<int32_t>(count);
}

int32_t XDL_CDECL record_seek(uint32_t handle, int32_t offset, int32_t origin) {
  log("seek " + std::to_string(offset) + " " + std::to_string(origin));
  RecordingOutput* out = output_for(handle);
  // Offset and origin are only logged; the answer is the size so far, as for a seek to the end,
  // and later writes still append.
  return out == nullptr ? -1 : static_cast<int32_t>(out->bytes.size());
}

XDLFILEPROCS procs = {record_open, record_close, record_spare, record_write, record_seek};

int32_t XDL_CALL record_error(HINSTANCE instance, int32_t code, const char* module, const char* name) {
  log("error " + std::to_string(code));
  error_calls().push_back({instance, code, module, name});
  return 0;
}

int32_t XDL_CALL record_progress(int32_t zero, int32_t percent, uintptr_t user_value) {
  log("progress " + std::to_string(percent));
  auto* recorder = reinterpret_cast<ProgressRecorder*>(user_value);
  recorder->zeros.push_back(zero);
  recorder->percents.push_back(percent);
  // The percentage is already stored, so calls count from 1: with cancel_at_call 2 the second call
  // returns 0 and the others 1.
  return recorder->cancel_at_call != 0 &&
                 static_cast<int>(recorder->percents.size()) == recorder->cancel_at_call
             ? 0
             : 1;
}

}  // namespace

std::vector<std::string>& call_log() {
  static std::vector<std::string> lines;
  return lines;
}

std::vector<ErrorCall>& error_calls() {
  static std::vector<ErrorCall> calls;
  return calls;
}

XDLFILEPROCS* recording_procs() { return &procs; }
XDLERRORPROC recording_error_proc() { return record_error; }

// The record carries this recorder's address as user_value, so the recorder must not move or be
// destroyed while the record is in use.
XDLPROGRESS ProgressRecorder::record(int32_t total, int32_t interval) {
  XDLPROGRESS p{};
  p.bytes_total = total;
  p.report_interval = interval;
  p.user_value = reinterpret_cast<uintptr_t>(this);
  p.progress_proc = record_progress;
  return p;
}

const char* register_host(bool with_error_proc, bool with_module) {
  XDLINFO info{};
  info.error_proc = with_error_proc ? record_error : nullptr;
  // A null name gives the module of the running program, which exports TavXOptBlkGet below.
  info.host_module = with_module ? GetModuleHandleA(nullptr) : nullptr;
  return KVXDLget_ext(&info);
}

void reset() {
  call_log().clear();
  error_calls().clear();
}

}  // namespace testhost

// The host's option getter, found by name in this program's module.
#if defined(_WIN32)
#define TEST_HOST_EXPORT __declspec(dllexport)
#else
#define TEST_HOST_EXPORT __attribute__((visibility("default")))
#endif
// Returns 0 when the key is found and 1 when it is absent or there is no block. The buffer must
// hold 128 bytes.
extern "C" TEST_HOST_EXPORT int32_t XDL_CALL TavXOptBlkGet(void* option_block,
                                                                                const char* key,
                                                                                char* text) {
  testhost::call_log().push_back(std::string("option ") + key);
  auto* block = static_cast<testhost::OptionBlock*>(option_block);
  if (block == nullptr) return 1;
  // The text is filled in even when the forced result reports a failure, so a test can check that
  // the caller ignores it or not.
  if (block->forced_result) {
    std::strncpy(text, block->forced_text.c_str(), 127);
    text[127] = '\0';
    return *block->forced_result;
  }
  auto found = block->values.find(key);
  if (found == block->values.end()) return 1;
  std::strncpy(text, found->second.c_str(), 127);
  // strncpy adds no terminator when the value has 127 characters or more; longer values are cut to
  // 127.
  text[127] = '\0';
  return 0;
}
