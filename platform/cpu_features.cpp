// Compiled for the baseline instruction set: this is what decides whether
// any AVX2 code may run.
#include "platform/cpu_features.h"

bool cpu_has_avx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
