// The fast form of the bit sink, for a run of blocks. Codes gather in an
// accumulator whose completed bytes go to a scratch area unchecked: on 64-bit
// targets without a branch (the waiting bits at the top of 64, every put
// stores all eight bytes and moves on by the bytes completed), on 32-bit
// targets through a 32-bit accumulator that leaves its four bytes once full.
// The scratch area holds the stream without its stuffed bytes; drain()
// copies it into out_buf sixteen bytes at a time where none is 0xFF, and
// inserts the stuffed 0x00 behind each 0xFF otherwise. Near the end of
// out_buf every byte goes through put_bits itself, eight bits at a time from
// a byte boundary, so the early hand-over of a full buffer happens exactly
// where put_bits does it. The one assumption: put_bits hands bytes over early
// only within the last few bytes of out_buf (spill_margin), so the faster
// forms, which end before them, never cross one of its spill points.
//
// The job's out_len and bit_pos are stale while a BitWriter is open; sync()
// makes them, and the byte being filled, what put_bits would have left.
//
// The coder's inner loop works on a Cursor, a copy of the writer's state in
// local variables (registers), taken with cursor() and given back with
// store(). Between two drains at most scratch_bytes - 8 bytes may be
// completed; every put needs a count of 1..27.
#pragma once

#include <cstdint>
#include <cstring>

#include <emmintrin.h>  // both targets have SSE2

#include "job/jpgstate.h"
#include "stream/bitsink.h"

class BitWriter {
 public:
  static constexpr uint32_t spill_margin = 8;
  static constexpr uint32_t scratch_bytes = 4096;

#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
  struct Cursor {
    uint64_t acc;    // the waiting bits are its top `bits` bits, the rest 0
    uint32_t bits;   // 0..7 between puts
    uint32_t bytes;  // completed bytes in the scratch area
  };
  static Cursor start(uint8_t partial, int32_t bit_pos) {
    return {static_cast<uint64_t>(partial) << 56, static_cast<uint32_t>(8 - bit_pos), 0};
  }
#else
  struct Cursor {
    uint32_t acc;    // the waiting bits are its low 32 - free bits
    uint32_t free;   // 1..32
    uint32_t bytes;  // completed bytes in the scratch area
  };
  static Cursor start(uint8_t partial, int32_t bit_pos) {
    return {static_cast<uint32_t>(partial >> bit_pos), static_cast<uint32_t>(24 + bit_pos), 0};
  }
#endif

  explicit BitWriter(JPGSTATE* job)
      : job_(job),
        buf_(job->out_buf),
        pos_(job->out_len),
        copy_limit_(job->out_size > 32 + spill_margin ? job->out_size - 32 - spill_margin : 0),
        byte_limit_(job->out_size > 2 + spill_margin ? job->out_size - 2 - spill_margin : 0),
        state_(start(job->out_buf[job->out_len], job->bit_pos)) {}

  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  Cursor cursor() const { return state_; }
  void store(const Cursor& c) { state_ = c; }

  // Appends the low `count` bits of `bits` (1..27 bits; every bit of `bits`
  // above them must be zero), most significant first.
  void put(Cursor& c, uint32_t bits, uint32_t count) {
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
    c.bits += count;  // at most 7 + 27
    c.acc |= static_cast<uint64_t>(bits) << (64 - c.bits);
    const uint64_t big_endian = to_big_endian(c.acc);
    std::memcpy(scratch_ + c.bytes, &big_endian, 8);
    c.bytes += c.bits >> 3;
    c.acc <<= c.bits & ~7u;
    c.bits &= 7;
#else
    if (count < c.free) {
      c.acc = (c.acc << count) | bits;
      c.free -= count;
      return;
    }
    // Full: its last `free` bits (1..27) from the top of `bits`, its four
    // bytes to the scratch area, the rest of `bits` (0..26) starts the next
    // round; bits above the rest are shifted out before they count.
    const uint32_t rest = count - c.free;
    const uint32_t word = (c.acc << c.free) | (bits >> rest);
    const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                              static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    std::memcpy(scratch_ + c.bytes, bytes, 4);
    c.bytes += 4;
    c.acc = bits;
    c.free = 32 - rest;
#endif
  }
  void put(uint32_t bits, uint32_t count) {
    Cursor c = state_;
    put(c, bits, count);
    state_ = c;
  }

  // Moves completed bytes of the scratch area into out_buf, with stuffing:
  // all of them, or (partial) only whole runs of sixteen, the rest moved to
  // the front of the scratch area for the next drain.
  void drain(bool partial = false) {
    const uint32_t n = state_.bytes;
    uint32_t i = 0;
    uint32_t pos = pos_;
    while (i < n) {
      if (pos < copy_limit_ && i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch_ + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf_ + pos), v);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) == 0) {
          pos += 16;
          i += 16;
          continue;
        }
        for (const uint32_t end = i + 16; i < end; ++i) {
          const uint8_t b = scratch_[i];
          buf_[pos++] = b;
          if (b == 0xFF) buf_[pos++] = 0x00;
        }
        continue;
      }
      if (partial && n - i < 16) {
        // Fewer than sixteen left: they wait at the front for the next drain.
        std::memmove(scratch_, scratch_ + i, n - i);
        pos_ = pos;
        state_.bytes = n - i;
        return;
      }
      if (pos < byte_limit_) {
        const uint8_t b = scratch_[i++];
        buf_[pos++] = b;
        if (b == 0xFF) buf_[pos++] = 0x00;
        continue;
      }
      // Within the last bytes of out_buf: exactly as put_bits takes a byte,
      // which may hand the buffer to the host and start it again.
      pos_ = pos;
      put_byte(scratch_[i++]);
      pos = pos_;
    }
    pos_ = pos;
    state_.bytes = 0;
  }

  // Hands everything to the job's sink.
  void sync() {
    uint32_t count;
    uint32_t rest;
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
    count = state_.bits;
    rest = static_cast<uint32_t>(state_.acc >> (64 - 8)) >> (8 - count);
#else
    count = 32 - state_.free;
    while (count >= 8) {
      count -= 8;
      scratch_[state_.bytes++] = static_cast<uint8_t>(state_.acc >> count);
    }
    rest = state_.acc & ((1u << count) - 1u);
#endif
    drain();
    at_byte_boundary(pos_);
    put_bits(job_, static_cast<int32_t>(rest), static_cast<int32_t>(count));
    pos_ = job_->out_len;
    state_ = start(0, 8);
  }

 private:
  static uint64_t to_big_endian(uint64_t v) { return __builtin_bswap64(v); }

  // The sink's state at byte boundary pos: an empty byte being filled.
  void at_byte_boundary(uint32_t pos) {
    buf_[pos] = 0;
    job_->out_len = pos;
    job_->bit_pos = 8;
  }

  // One byte through put_bits, at pos_.
  void put_byte(uint8_t byte) {
    at_byte_boundary(pos_);
    put_bits(job_, byte, 8);
    pos_ = job_->out_len;
  }

  JPGSTATE* job_;
  uint8_t* buf_;
  uint32_t pos_;         // index in out_buf of the next byte to complete
  uint32_t copy_limit_;  // below it, sixteen bytes and their stuffing fit clear of the spill points
  uint32_t byte_limit_;  // below it, one byte and its stuffing do
  Cursor state_;
  uint8_t scratch_[scratch_bytes];
};
