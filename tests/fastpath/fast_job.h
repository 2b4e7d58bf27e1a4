// Helpers of the fast-path tests: a whole job through the exports, on the
// fast stages or held on the reference stages, with every host call recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bitmap.h"

namespace fastpath_test {

struct JobRun {
  std::vector<uint8_t> bytes;           // the whole output
  std::vector<uint32_t> write_sizes;    // every write, in order
  std::vector<std::string> calls;       // every host call, in order
  uint32_t file_size = 0;
};

// Encodes `bitmap` at `quality`, delivering the rows in blocks of the given
// sizes (top first; empty: one block), with reference_path set or not, and
// simd_level forced to the given value (negative: as the job chose it).
JobRun run_job(const testhost::TestBitmap& bitmap, int quality, bool reference, const std::vector<uint32_t>& blocks = {},
               int simd_level = -1);

// A deterministic generator for the tests.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // 0 .. n - 1
  uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 11) % n); }
  uint8_t byte() { return static_cast<uint8_t>(next() >> 40); }

 private:
  uint64_t state_;
};

}  // namespace fastpath_test
