// A small deterministic generator for the tests: the same numbers on every
// target and every standard library.
#pragma once

#include <cstdint>

namespace testhost {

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

}  // namespace testhost
