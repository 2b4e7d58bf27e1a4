// Thread-local storage indexes: a fixed table of slots, each holding one
// value per thread.
#include <array>
#include <mutex>

#include "../fault_control.h"

namespace {

constexpr DWORD slot_count = 64;

struct Slots {
  std::mutex lock;
  std::array<bool, slot_count> in_use{};
  int fail_alloc_countdown = 0;
  int fail_set_countdown = 0;
};

// Allocated once and never destroyed, so the lock and flags are still there for a TlsFree that
// runs while the process shuts down.
Slots& slots() {
  static Slots* instance = new Slots;
  return *instance;
}

thread_local std::array<LPVOID, slot_count> values{};

// Fires once: from 2, the first call leaves 1 and returns false, the second reaches 0 and returns
// true, and at 0 later calls change nothing. The caller holds the lock.
bool countdown_hits(int& countdown) { return countdown > 0 && --countdown == 0; }

}  // namespace

extern "C" {

DWORD TlsAlloc() {
  Slots& s = slots();
  std::lock_guard guard(s.lock);
  if (countdown_hits(s.fail_alloc_countdown)) return TLS_OUT_OF_INDEXES;
  for (DWORD i = 0; i < slot_count; ++i) {
    if (!s.in_use[i]) {
      s.in_use[i] = true;
      return i;
    }
  }
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  Slots& s = slots();
  std::lock_guard guard(s.lock);
  // Counted before the index is checked, so a call with a bad index uses up a step too.
  if (countdown_hits(s.fail_set_countdown)) return FALSE;
  if (index >= slot_count || !s.in_use[index]) return FALSE;
  values[index] = value;
  return TRUE;
}

// Needs no lock, since it reads the calling thread's own array.
LPVOID TlsGetValue(DWORD index) { return index < slot_count ? values[index] : nullptr; }

BOOL TlsFree(DWORD index) {
  Slots& s = slots();
  std::lock_guard guard(s.lock);
  if (index >= slot_count || !s.in_use[index]) return FALSE;
  s.in_use[index] = false;
  return TRUE;
}

void kvp_fail_nth_tls_alloc(int n) {
  Slots& s = slots();
  std::lock_guard guard(s.lock);
  s.fail_alloc_countdown = n > 0 ? n : 0;
}

void kvp_fail_nth_tls_set(int n) {
  Slots& s = slots();
  std::lock_guard guard(s.lock);
  s.fail_set_countdown = n > 0 ? n : 0;
}

}  // extern "C"
