// The host side of the exports fuzzer: output procedures that keep the bytes
// and log every call, checked against the order a host may rely on, and an
// error and a progress procedure that record what they were given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/xdl_host.h"
#include "platform/win_services.h"

namespace kvfuzz {

// Aborts with a message: a broken promise of the plug-in.
[[noreturn]] void fail(const std::string& what);

// One output. Pass its address as the target of KVXDLbegin_write.
struct FuzzOutput {
  std::vector<uint8_t> bytes;
  std::string calls;  // o open, w write, s seek, c close, in order
  uint32_t handle = 0;
};

XDLFILEPROCS* fuzz_procs();

// Checks the calls of a job that began and ended: open, the header and the
// coded data, then at the end a seek to the end, the trailer, a seek to the
// end and the close. A job refused at begin: nothing, or open, perhaps the
// header, and close.
void check_call_order(const FuzzOutput& output, bool begun);

// Error codes the plug-in reported, in order.
std::vector<int32_t>& error_codes();
XDLERRORPROC recording_error_proc();

// A progress record whose procedure asks to cancel once, at its nth call
// (0: never), and remembers what it saw.
struct ProgressHost {
  int cancel_at = 0;
  int calls = 0;
  bool cancelled = false;
  XDLPROGRESS record(int32_t total, int32_t interval);
};

}  // namespace kvfuzz
