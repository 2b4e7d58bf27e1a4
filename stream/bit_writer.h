// The fast form of the bit sink, for a run of blocks: codes gather in a 64-bit
// accumulator and leave it eight bytes at a time, the common case (no 0xFF
// among them, the buffer far from full) in one big-endian store, bytes that
// need a stuffed 0x00 one by one. Near the end of out_buf every byte goes out
// through put_bits itself, eight bits at a time from a byte boundary, so the
// early hand-over of a full buffer happens exactly where put_bits does it.
// The one assumption: put_bits hands bytes over early only within the last
// few bytes of out_buf (spill_margin), so the faster forms, which end before
// them, never cross one of its spill points.
//
// The job's out_len and bit_pos are stale while a BitWriter is open; sync()
// makes them, and the byte being filled, what put_bits would have left.
//
// The coder's inner loop works on a Cursor, a copy of the writer's state in
// local variables (registers), taken with cursor() and given back with
// store().
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/jpgstate.h"
#include "stream/bitsink.h"

class BitWriter {
 public:
  static constexpr uint32_t spill_margin = 8;

  struct Cursor {
    uint64_t acc;   // the waiting bits are its low 64 - free bits
    uint32_t free;  // 1..64
    uint32_t pos;   // index of the next byte to complete
  };

  explicit BitWriter(JPGSTATE* job)
      : job_(job),
        buf_(job->out_buf),
        store_limit_(limit(job->out_size, 8)),
        stuff_limit_(limit(job->out_size, 16)),
        state_{static_cast<uint64_t>(job->out_buf[job->out_len] >> job->bit_pos),
               56u + static_cast<uint32_t>(job->bit_pos), job->out_len} {}

  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  Cursor cursor() const { return state_; }
  void store(const Cursor& c) { state_ = c; }

  // Appends the low `count` bits of `bits` (0..32 bits; every bit of `bits`
  // above them must be zero), most significant first.
  void put(Cursor& c, uint32_t bits, uint32_t count) {
    if (count < c.free) {
      c.acc = (c.acc << count) | bits;
      c.free -= count;
      return;
    }
    c = put_filling(c, bits, count);
  }
  void put(uint32_t bits, uint32_t count) {
    Cursor c = state_;
    put(c, bits, count);
    state_ = c;
  }

  // Hands what is still in the accumulator to the job's sink.
  void sync() {
    uint32_t count = 64 - state_.free;
    while (count >= 8) {
      count -= 8;
      put_byte(static_cast<uint8_t>(state_.acc >> count));
    }
    at_byte_boundary(state_.pos);
    const uint32_t rest = static_cast<uint32_t>(state_.acc) & ((1u << count) - 1u);
    put_bits(job_, static_cast<int32_t>(rest), static_cast<int32_t>(count));
    state_.pos = job_->out_len;
    state_.free = 64;
  }

 private:
  static uint32_t limit(uint32_t size, uint32_t bytes) {
    return size > bytes + spill_margin ? size - bytes - spill_margin : 0;
  }

  // The accumulator fills up: its last `free` bits (1..32) from the top of
  // `bits`, out go the 64, and the rest of `bits` starts the next round.
  // Bits above the rest stay in acc but are shifted out before they count.
  // Once per 64 bits, out of line, so that the coder's loop keeps its
  // registers.
  [[gnu::noinline]] Cursor put_filling(Cursor c, uint32_t bits, uint32_t count) {
    const uint32_t rest = count - c.free;
    c.pos = put_doubleword((c.acc << c.free) | (bits >> rest), c.pos);
    c.acc = bits;
    c.free = 64 - rest;
    return c;
  }

  // Eight completed bytes, most significant first; returns the next index.
  uint32_t put_doubleword(uint64_t word, uint32_t pos) {
    // A byte of the word is 0xFF exactly when the same byte of ~word is 0.
    constexpr uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    const bool has_ff = ((~word - ones) & word & tops) != 0;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(word >> (56 - 8 * i));
    if (!has_ff && pos < store_limit_) {
      std::memcpy(buf_ + pos, bytes, 8);
      return pos + 8;
    }
    if (pos < stuff_limit_) {
      for (uint8_t b : bytes) {
        buf_[pos++] = b;
        if (b == 0xFF) buf_[pos++] = 0x00;
      }
      return pos;
    }
    return put_doubleword_near_end(word, pos);
  }

  [[gnu::noinline]] uint32_t put_doubleword_near_end(uint64_t word, uint32_t pos) {
    state_.pos = pos;
    for (int i = 0; i < 8; ++i) put_byte(static_cast<uint8_t>(word >> (56 - 8 * i)));
    return state_.pos;
  }

  // The sink's state at byte boundary pos: an empty byte being filled.
  void at_byte_boundary(uint32_t pos) {
    buf_[pos] = 0;
    job_->out_len = pos;
    job_->bit_pos = 8;
  }

  // One byte through put_bits, at state_.pos.
  void put_byte(uint8_t byte) {
    at_byte_boundary(state_.pos);
    put_bits(job_, byte, 8);
    state_.pos = job_->out_len;
  }

  JPGSTATE* job_;
  uint8_t* buf_;
  uint32_t store_limit_;  // below it, eight plain bytes fit clear of the spill points
  uint32_t stuff_limit_;  // below it, eight bytes and their stuffing do
  Cursor state_;
};
