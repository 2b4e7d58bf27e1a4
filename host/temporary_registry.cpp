#include "host/temporary_registry.h"

#include <atomic>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kvhost {
namespace {

// Fixed storage, no allocation and no locks: a handler may run at any
// moment on any thread. A slot is free, being filled, or holds a path.
enum SlotState : int { slot_free, slot_filling, slot_ready };

constexpr size_t slot_count = 256;
constexpr size_t path_capacity = 4096;

// Plain zero-filled arrays: nothing runs at start-up, and pages of paths
// never used are never touched.
std::atomic<int> states[slot_count];
char paths[slot_count][path_capacity];

static_assert(std::atomic<int>::is_always_lock_free);

void remove_file(const char* path) noexcept {
#if defined(_WIN32)
  // Paths are kept in UTF-8; converting needs no allocation here.
  static thread_local wchar_t wide[path_capacity];
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, static_cast<int>(path_capacity)) > 0) DeleteFileW(wide);
#else
  unlink(path);
#endif
}

}  // namespace

int register_temporary_path(const char* path) noexcept {
  const size_t length = std::strlen(path);
  if (length >= path_capacity) return -1;
  for (size_t i = 0; i < slot_count; ++i) {
    int expected = slot_free;
    if (!states[i].compare_exchange_strong(expected, slot_filling)) continue;
    std::memcpy(paths[i], path, length + 1);
    states[i].store(slot_ready);
    return static_cast<int>(i);
  }
  return -1;
}

void unregister_temporary_path(int slot) noexcept {
  if (slot >= 0 && static_cast<size_t>(slot) < slot_count) states[slot].store(slot_free);
}

void remove_registered_temporaries() noexcept {
  for (size_t i = 0; i < slot_count; ++i) {
    if (states[i].load() == slot_ready) remove_file(paths[i]);
  }
}

size_t registered_temporary_count() noexcept {
  size_t count = 0;
  for (const auto& state : states) count += state.load() == slot_ready ? 1 : 0;
  return count;
}

}  // namespace kvhost
