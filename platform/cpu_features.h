// What the processor (and its operating system) can run, asked once per job
// when its stages are chosen.
#pragma once

// True when the AVX2 form runs here: the processor has AVX2, BMI1 and BMI2
// (every AVX2 processor from Haswell and Zen on has all three) and the
// operating system saves the 256-bit registers.
bool cpu_has_avx2();
