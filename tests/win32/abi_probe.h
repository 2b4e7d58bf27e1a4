// Calls into a procedure whose calling convention is under test, and watches
// the stack pointer and the registers every convention preserves.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace kvjf_win32 {

struct ProbeResult {
  uint32_t value;         // EAX after the call
  int32_t stack_change;   // ESP after the call minus ESP before the arguments were pushed
  bool registers_kept;    // EBX, ESI and EDI as they were
};

// Pushes the arguments (the first one last, as both conventions do), calls
// the procedure and measures. A procedure that removes its arguments
// (stdcall) leaves a change of 0; one that leaves them (cdecl), -4 per
// argument. The stack is put right again either way.
ProbeResult probe_call(const void* procedure, std::initializer_list<uint32_t> arguments);

// ESP as it was at the last probe_call just before the arguments were pushed:
// the base that a host procedure, called from inside the probed one, measures
// its own depth against.
uintptr_t probe_base();

}  // namespace kvjf_win32
