// What the processor (and its operating system) can run, asked once per job
// when its stages are chosen.
#pragma once

// True when AVX2 code runs here: the processor has it and the operating
// system saves the 256-bit registers.
bool cpu_has_avx2();
