// The in-process test host: file procedures that record every call, an option
// block answered by a real TavXOptBlkGet found through the host module, an
// error procedure and a progress procedure that record their arguments.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "include/xdl_host.h"
#include "platform/win_services.h"

namespace testhost {

// Every call the plug-in makes into the host, in order, as short lines:
// "open 4096", "write 33", "seek 0 2", "close", "error 1", "progress 30",
// "option LOSSY_QUALITY".
std::vector<std::string>& call_log();

// One output. Pass its address as the target of KVXDLbegin_write.
struct RecordingOutput {
  std::vector<uint8_t> bytes;         // everything written, in order
  std::vector<uint32_t> write_sizes;  // the count of each write
  int opens = 0;
  int closes = 0;
  int32_t open_result = 1;            // what open answers
  std::optional<size_t> short_write;  // this write (0 = the first) reports one byte less
  uint32_t handle = 0;
};

XDLFILEPROCS* recording_procs();

// The option block handed to KVXDLbegin_write.
struct OptionBlock {
  std::map<std::string, std::string> values;
  std::optional<int32_t> forced_result;  // answer this instead, after filling the buffer
  std::string forced_text;               // what to leave in the buffer when forcing
};

struct ErrorCall {
  HINSTANCE instance;
  int32_t code;
  const char* module;
  const char* name;
};
std::vector<ErrorCall>& error_calls();
XDLERRORPROC recording_error_proc();

// A progress record whose procedure records each percentage and asks to
// cancel at the given call (1 = the first), 0 for never.
struct ProgressRecorder {
  std::vector<int32_t> percents;
  std::vector<int32_t> zeros;
  int cancel_at_call = 0;
  XDLPROGRESS record(int32_t total, int32_t interval);
};

// KVXDLget_ext with the recording error procedure (or none) and this
// program as the module that exports TavXOptBlkGet (or none).
const char* register_host(bool with_error_proc = true, bool with_module = true);

// Clears the call log and the recorded errors.
void reset();

}  // namespace testhost
