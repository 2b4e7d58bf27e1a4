// Compiled for the baseline instruction set: this is what decides whether
// any AVX2 code may run.
#include "platform/cpu_features.h"

bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
}
