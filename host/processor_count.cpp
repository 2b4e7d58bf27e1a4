/*
 * Counts the processors in the process's affinity mask, and falls back to the machine's count when
 * the mask cannot be read or comes out empty.
 */
#include "host/processor_count.h"

#include <bit>
#include <cstdint>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

namespace kvhost {

unsigned available_processors() noexcept {
#if defined(_WIN32)
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process_mask)));
  }
#else
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  // The standard lets hardware_concurrency return 0 when the number is unknown, hence the final 1.
  const unsigned machine = std::thread::hardware_concurrency();
  return machine != 0 ? machine : 1;
}

}  // namespace kvhost
