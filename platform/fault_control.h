// Switches of the native stand-in that tests use to drive the failure paths
// and to catch addresses kept across calls. Not part of the Windows build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win_services.h"

extern "C" {
// The nth GlobalAlloc from now (1 = the next one) returns null; 0 turns it off.
KVP_EXPORT void kvp_fail_nth_allocation(int n);
// The nth TlsAlloc from now returns TLS_OUT_OF_INDEXES; 0 turns it off.
KVP_EXPORT void kvp_fail_nth_tls_alloc(int n);
// The nth TlsSetValue from now fails; 0 turns it off.
KVP_EXPORT void kvp_fail_nth_tls_set(int n);

// Relocation: while on, a movable block that is not locked moves to a fresh
// address at its next GlobalLock, and its old bytes are poisoned and released.
KVP_EXPORT void kvp_set_relocation(bool on);
KVP_EXPORT bool kvp_relocation();

struct kvp_memory_stats {
  uint64_t allocations;   // successful GlobalAlloc calls since the last reset
  uint64_t live_blocks;   // blocks allocated and not yet freed
  uint64_t live_bytes;
  uint64_t peak_bytes;    // highest live_bytes since the last reset
  uint64_t relocations;   // blocks moved by relocation mode
};
KVP_EXPORT kvp_memory_stats kvp_memory();
KVP_EXPORT void kvp_reset_memory_counters();  // live counts are kept
}
