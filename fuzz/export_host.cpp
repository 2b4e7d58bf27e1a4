/*
 * Plays the host towards the code under test. The file procedures append written bytes to the
 * FuzzOutput passed as the open call's target and log a letter per call, and check_call_order
 * compares that log with the permitted sequences once the job is over. A single file-level pointer
 * holds the open output, so jobs must run one after another. Error codes collect in one
 * process-wide list, while progress state stays in the ProgressHost whose address travels in its
 * record.
 */
#include "fuzz/export_host.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace kvfuzz {
namespace {

constexpr uint32_t of_create = 0x1000;
constexpr int32_t seek_end = 2;

// Handles are counted up so that a call with a stale or foreign one shows.
uint32_t next_handle = 1;
FuzzOutput* open_output = nullptr;

// Logs the letter before the caller checks its other arguments. With nothing open, even the last
// handle given out is refused.
FuzzOutput& output_of(uint32_t handle, char call) {
  if (open_output == nullptr || open_output->handle != handle) {
    fail(std::string("host call '") + call + "' with a handle that is not open");
  }
  open_output->calls += call;
  return *open_output;
}

int32_t XDL_CDECL open_proc(void* target, uint32_t mode, uint32_t* handle) {
  if (mode != of_create) fail("open with mode " + std::to_string(mode));
  if (open_output != nullptr) fail("open while an output is open");
  open_output = static_cast<FuzzOutput*>(target);
  // Handles start at 1, so the 0 of a fresh FuzzOutput is not one that the first open hands out.
  open_output->handle = next_handle++;
  open_output->calls += 'o';
  *handle = open_output->handle;
  return 1;
}

int32_t XDL_CDECL close_proc(uint32_t handle) {
  output_of(handle, 'c');
  // From here the same handle fails in output_of, so a second close or a late write aborts.
  open_output = nullptr;
  return 0;
}

int32_t XDL_CDECL spare_proc() { fail("the spare procedure was called"); }

int32_t XDL_CDECL write_proc(uint32_t handle, const void* bytes, uint32_t count) {
  FuzzOutput& out = output_of(handle, 'w');
  if (count == 0 || bytes == nullptr) fail("a write of nothing");
  const auto* p = static_cast<const uint8_t*>(bytes);
  out.bytes.insert(out.bytes.end(), p, p + count);
  return static_cast<int32_t>(count);
}

int32_t XDL_CDECL seek_proc(uint32_t handle, int32_t offset, int32_t origin) {
  FuzzOutput& out = output_of(handle, 's');
  if (offset != 0 || origin != seek_end) fail("a seek other than to the end");
  // Seeking to the end gives the new position, which is the number of bytes kept so far.
  return static_cast<int32_t>(out.bytes.size());
}

XDLFILEPROCS procs = {open_proc, close_proc, spare_proc, write_proc, seek_proc};

int32_t XDL_CALL error_proc(HINSTANCE, int32_t code, const char*, const char*) {
  error_codes().push_back(code);
  return 0;
}

int32_t XDL_CALL progress_proc(int32_t zero, int32_t, uintptr_t user_value) {
  if (zero != 0) fail("progress called with a first argument other than 0");
  auto* host = reinterpret_cast<ProgressHost*>(user_value);
  // Counting comes first, so the first call is number 1 and a cancel_at of 0 is not matched. With
  // 3, calls 1 and 2 return 1 and the third returns 0.
  if (++host->calls == host->cancel_at) {
    host->cancelled = true;
    return 0;
  }
  return 1;
}

}  // namespace

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_exports: %s\n", what.c_str());
  std::abort();
}

XDLFILEPROCS* fuzz_procs() { return &procs; }

void check_call_order(const FuzzOutput& output, bool begun) {
  // Begun: open, header writes and coded data (at least the frame start and
  // the final flush), then the end's seek, the end marker and the two
  // closing bytes after it, a seek and the close.
  // Refused: nothing, or (when memory ran out) an open, perhaps the header,
  // and the close.
  const std::string& c = output.calls;
  const std::string tail = "swwsc";
  // The shortest log accepted is "owswwsc": the open, one write, then the tail. The size test also
  // keeps the range given to all_of valid.
  const bool ended = c.size() >= 2 + tail.size() && c.front() == 'o' &&
                     c.compare(c.size() - tail.size(), tail.size(), tail) == 0 &&
                     std::all_of(c.begin() + 1, c.end() - static_cast<long>(tail.size()),
                                 [](char call) { return call == 'w'; });
  // Accepts "", "oc" and "owwc", but no seek.
  const bool refused = c.empty() || (c.size() >= 2 && c.front() == 'o' && c.back() == 'c' &&
                                     std::all_of(c.begin() + 1, c.end() - 1, [](char call) { return call == 'w'; }));
  if (open_output != nullptr) fail("the output was left open");
  if (begun ? !ended : !refused) fail("host calls in the order \"" + c + "\"");
}

std::vector<int32_t>& error_codes() {
  // Codes pile up across jobs until a caller clears the list.
  static std::vector<int32_t> codes;
  return codes;
}

XDLERRORPROC recording_error_proc() { return error_proc; }

XDLPROGRESS ProgressHost::record(int32_t total, int32_t interval) {
  XDLPROGRESS p{};
  p.reserved0 = 0x5A5A5A5A;
  p.reserved3 = 0x3C3C3C3C;
  p.bytes_total = total;
  p.report_interval = interval;
  // progress_proc turns this back into a pointer, so the ProgressHost must neither move nor die
  // while the record is in use.
  p.user_value = reinterpret_cast<uintptr_t>(this);
  p.progress_proc = progress_proc;
  return p;
}

}  // namespace kvfuzz
