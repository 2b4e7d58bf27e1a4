// Compiled for the baseline instruction set: this is what decides whether
// any AVX2 code may run.
#include "platform/cpu_features.h"

bool cpu_has_avx2() {
  __builtin_cpu_init();
  // BMI1 too: the AVX2 form's block coder takes tzcnt's carry (every CPU
  // with AVX2 and BMI2 has it).
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
