// Heap accounting for the libjpeg-turbo runs: this program's malloc and free
// pass through to glibc and, while counting, add up the live bytes.
#include <malloc.h>

#include <atomic>
#include <cstdlib>

#include "bench/encoders.h"

#if !defined(KVJF_BENCH_NO_ALLOC_COUNTER)

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<bool> counting{false};
// Signed, since a block allocated before heap_counter_start and freed while counting takes live
// below zero.
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};

// Sizes come from malloc_usable_size, so sub can take off the same amount without a stored size.
// fetch_add returns the value before the addition: with 100 bytes live and a 24-byte block, now is
// 124.
void add(void* block) {
  if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
  const int64_t now = live.fetch_add(static_cast<int64_t>(malloc_usable_size(block))) +
                      static_cast<int64_t>(malloc_usable_size(block));
  int64_t seen = peak.load();
  // A failed exchange reloads seen, so the loop ends once another thread has stored a peak at
  // least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}
void sub(void* block) {
  if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
  live.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)));
}
}  // namespace

extern "C" {
void* malloc(size_t size) noexcept {
  void* block = __libc_malloc(size);
  add(block);
  return block;
}
void* calloc(size_t count, size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  add(block);
  return block;
}
void* realloc(void* block, size_t size) noexcept {
  sub(block);
  void* moved = __libc_realloc(block, size);
  add(moved);
  return moved;
}
void free(void* block) noexcept {
  // Must come before the release, as malloc_usable_size reads the block.
  sub(block);
  __libc_free(block);
}
}

namespace bench {
bool heap_counter_available() { return true; }
void heap_counter_start() {
  // Zeroed before counting is switched on, so that the first counted block adds to zero.
  live = 0;
  peak = 0;
  counting = true;
}
uint64_t heap_counter_stop() {
  counting = false;
  return static_cast<uint64_t>(peak.load());
}
}  // namespace bench

#else

namespace bench {
bool heap_counter_available() { return false; }
void heap_counter_start() {}
uint64_t heap_counter_stop() { return 0; }
}  // namespace bench

#endif
