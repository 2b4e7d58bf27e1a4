// The fast form of the bit sink, for a run of blocks: codes gather in a 64-bit
// accumulator and leave it four bytes at a time, the common case (no 0xFF
// among them, and the buffer far from full) in one big-endian store. Any other
// byte goes out through put_bits itself, eight bits at a time from a byte
// boundary, so stuffing and the early hand-over of a full buffer happen
// exactly where put_bits does them. The one assumption: put_bits hands bytes
// over early only within the last few bytes of out_buf (spill_margin), so a
// store that ends before them never crosses one of its spill points.
//
// The job's out_len and bit_pos are stale while a BitWriter is open; sync()
// makes them, and the byte being filled, what put_bits would have left.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/jpgstate.h"
#include "stream/bitsink.h"

class BitWriter {
 public:
  static constexpr uint32_t spill_margin = 8;

  explicit BitWriter(JPGSTATE* job)
      : job_(job),
        buf_(job->out_buf),
        pos_(job->out_len),
        fast_limit_(job->out_size > 4 + spill_margin ? job->out_size - 4 - spill_margin : 0),
        count_(static_cast<uint32_t>(8 - job->bit_pos)),
        acc_(static_cast<uint64_t>(job->out_buf[job->out_len] >> job->bit_pos)) {}

  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // Appends the low `count` bits of `bits` (0..32 bits; every bit of `bits`
  // above them must be zero), most significant first.
  void put(uint32_t bits, uint32_t count) {
    acc_ = (acc_ << count) | bits;
    count_ += count;
    if (count_ >= 32) {
      count_ -= 32;
      put_word(static_cast<uint32_t>(acc_ >> count_));
    }
  }

  // Hands what is still in the accumulator to the job's sink.
  void sync() {
    while (count_ >= 8) {
      count_ -= 8;
      put_byte(static_cast<uint8_t>(acc_ >> count_));
    }
    at_byte_boundary();
    const uint32_t rest = static_cast<uint32_t>(acc_) & ((1u << count_) - 1u);
    put_bits(job_, static_cast<int32_t>(rest), static_cast<int32_t>(count_));
    pos_ = job_->out_len;
    count_ = 0;
  }

 private:
  void put_word(uint32_t word) {
    // A byte of the word is 0xFF exactly when the same byte of ~word is 0.
    const uint32_t inverse = ~word;
    const bool has_ff = ((inverse - 0x01010101u) & word & 0x80808080u) != 0;
    if (!has_ff && pos_ < fast_limit_) {
      const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
      std::memcpy(buf_ + pos_, bytes, 4);
      pos_ += 4;
      return;
    }
    put_byte(static_cast<uint8_t>(word >> 24));
    put_byte(static_cast<uint8_t>(word >> 16));
    put_byte(static_cast<uint8_t>(word >> 8));
    put_byte(static_cast<uint8_t>(word));
  }

  // The sink's state at the byte boundary pos_: an empty byte being filled.
  void at_byte_boundary() {
    buf_[pos_] = 0;
    job_->out_len = pos_;
    job_->bit_pos = 8;
  }

  void put_byte(uint8_t byte) {
    at_byte_boundary();
    put_bits(job_, byte, 8);
    pos_ = job_->out_len;
  }

  JPGSTATE* job_;
  uint8_t* buf_;
  uint32_t pos_;         // index of the next byte to complete
  uint32_t fast_limit_;
  uint32_t count_;       // bits waiting in acc_, 0..31 between calls
  uint64_t acc_;         // the waiting bits are its low count_ bits
};
