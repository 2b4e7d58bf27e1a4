// The forms a stage can run in. Every form gives the same bytes; a job runs
// the best one its processor has, unless the process is held to a lower one.
#pragma once

#include <cstdint>

enum class StageForm : int32_t {
  reference = 0,  // the plain forms, written step by step
  sse2 = 1,       // the SIMD forms in 128-bit registers
  avx2 = 2,       // the same, 256 bits wide where a stage has such a form
};

// The two arithmetics a job may code with. The classic one is every host's
// default, byte for byte; the precise one is the standard accurate integer
// path (rounded colour conversion with full-range luma, rounded chroma
// averaging, the DCT with fraction bits between its passes, edges padded by
// repetition), asked for with a word after the quality number.
enum class Arithmetic : int32_t {
  classic = 0,
  precise = 1,
};
