// The fast form of the bit sink, for a run of blocks. Codes gather at the
// bottom of a 64-bit accumulator (a general register on 64-bit targets, an
// SSE2 register on 32-bit x86, so never in register pairs): add() shifts
// them in, emit() stores the waiting bits into a scratch area and moves on
// by the bytes completed, leaving at most seven bits waiting, without a
// branch. The scratch area holds the stream without its stuffed bytes, from
// its end downwards (stream byte k at scratch_bytes - 1 - k): so the word
// emit() stores, the waiting bits at its top, goes little-endian as it is,
// its first byte highest, with no byte swap. drain() copies the stream into
// out_buf sixteen bytes at a time, each run turned round, where none is
// 0xFF, and inserts the stuffed 0x00 behind each 0xFF otherwise. Near the end of out_buf every byte goes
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
// store(). Between two emits at most word_bits may wait (seven are left by
// an emit, so one put of up to max_put bits always fits); between two drains
// at most scratch_bytes - 8 bytes may be completed.
//
// Compiled for the AVX2 form (platform/isa_form.h), the same steps take
// BMI2's shifts and one byte shuffle to turn a run round.
#pragma once

#include <cstdint>
#include <cstring>

#include <emmintrin.h>  // both targets have SSE2
#if defined(KVJF_FORM_AVX2)
#include <immintrin.h>
#endif

#include "job/jpgstate.h"
#include "platform/isa_form.h"
#include "stream/bitsink.h"

inline namespace KVJF_FORM {

class BitWriter {
 public:
  static constexpr uint32_t spill_margin = 8;
  static constexpr uint32_t scratch_bytes = 4096;

  // The bits of one add: a machine word.
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
  using Word = uint64_t;
#else
  using Word = uint32_t;
#endif
  // The accumulator: 64 bits, in a general register on 64-bit targets, in
  // the low half of an SSE2 register on 32-bit x86.
#if defined(__i386__) || defined(_M_IX86)
#define KVJF_BIT_WRITER_SSE2 1
  using Accumulator = __m128i;
#else
  using Accumulator = uint64_t;
#endif
  static constexpr uint32_t word_bits = 64;
  // The widest add after an emit, which leaves up to seven bits waiting.
  static constexpr uint32_t max_put = 8 * sizeof(Word) < word_bits - 7 ? 8 * sizeof(Word) : word_bits - 7;

  struct Cursor {
    Accumulator acc;  // the waiting bits are its low `bits` bits
    uint32_t bits;    // 0..7 after an emit, at most word_bits before one
    uint8_t* next;    // where emit stores its word, whose top byte is the next one to complete
  };

  explicit BitWriter(JPGSTATE* job)
      : job_(job),
        buf_(job->out_buf),
        pos_(job->out_len),
        copy_limit_(job->out_size > 32 + spill_margin ? job->out_size - 32 - spill_margin : 0),
        byte_limit_(job->out_size > 2 + spill_margin ? job->out_size - 2 - spill_margin : 0),
        // The 8 - bit_pos bits waiting at the top of the byte being filled.
        acc_(accumulator(static_cast<uint32_t>(job->out_buf[job->out_len] >> job->bit_pos))),
        bits_(static_cast<uint32_t>(8 - job->bit_pos)) {}

  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  Cursor cursor() { return {acc_, bits_, first_store() - bytes_}; }
  void store(const Cursor& c) {
    acc_ = c.acc;
    bits_ = c.bits;
    bytes_ = static_cast<uint32_t>(first_store() - c.next);
  }

  // Appends the low `count` bits of `bits` (every bit of `bits` above them
  // must be zero), most significant first, to the waiting bits.
  [[gnu::always_inline]] static void add(Cursor& c, Word bits, uint32_t count) {
#if defined(KVJF_BIT_WRITER_SSE2)
    c.acc = _mm_or_si128(_mm_sll_epi64(c.acc, _mm_cvtsi32_si128(static_cast<int>(count))),
                         _mm_cvtsi32_si128(static_cast<int>(bits)));
#else
    c.acc = (c.acc << count) | bits;
#endif
    c.bits += count;
  }
  // Completes the whole bytes of the waiting bits.
  [[gnu::always_inline]] static void emit(Cursor& c) {
    // The waiting bits at the top of the word: a shift by word_bits - bits
    // (by 64 on 32-bit x86 leaves none, as the shift instruction taken
    // modulo word_bits does on 64-bit targets, when none wait: nothing is
    // completed then).
#if defined(KVJF_BIT_WRITER_SSE2)
    const __m128i top = _mm_sll_epi64(c.acc, _mm_cvtsi32_si128(static_cast<int>(word_bits - c.bits)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(c.next), top);
#else
    const uint64_t top = c.acc << ((0u - c.bits) & (word_bits - 1));
    std::memcpy(c.next, &top, sizeof top);
#endif
    c.next -= c.bits >> 3;
    c.bits &= 7;
  }
  // add and emit: 1..max_put bits.
  [[gnu::always_inline]] static void put(Cursor& c, Word bits, uint32_t count) {
    add(c, bits, count);
    emit(c);
  }
  void put(Word bits, uint32_t count) {
    Cursor c = cursor();
    put(c, bits, count);
    store(c);
  }

  // The bytes completed since the last drain, as of cursor c.
  uint32_t completed(const Cursor& c) { return static_cast<uint32_t>(first_store() - c.next); }

  // Moves completed bytes of the scratch area into out_buf, with stuffing:
  // all of them, or (partial) only whole runs of sixteen, the rest moved to
  // the front of the scratch area for the next drain.
  void drain(bool partial = false) {
    const uint32_t n = bytes_;
    uint32_t i = 0;
    uint32_t pos = pos_;
    while (i < n) {
      if (pos < copy_limit_ && i + 16 <= n) {
        const __m128i v = turned_round(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stream_byte(i + 15))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf_ + pos), v);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) == 0) {
          pos += 16;
          i += 16;
          continue;
        }
        for (const uint32_t end = i + 16; i < end; ++i) {
          const uint8_t b = *stream_byte(i);
          buf_[pos++] = b;
          if (b == 0xFF) buf_[pos++] = 0x00;
        }
        continue;
      }
      if (partial && n - i < 16) {
        // Fewer than sixteen left: they wait at the end for the next drain.
        std::memmove(stream_byte(n - i - 1), stream_byte(n - 1), n - i);
        pos_ = pos;
        bytes_ = n - i;
        return;
      }
      if (pos < byte_limit_) {
        const uint8_t b = *stream_byte(i++);
        buf_[pos++] = b;
        if (b == 0xFF) buf_[pos++] = 0x00;
        continue;
      }
      // Within the last bytes of out_buf: exactly as put_bits takes a byte,
      // which may hand the buffer to the host and start it again.
      pos_ = pos;
      put_byte(*stream_byte(i++));
      pos = pos_;
    }
    pos_ = pos;
    bytes_ = 0;
  }

  // Hands everything to the job's sink.
  void sync() {
    Cursor c = cursor();
    emit(c);
    store(c);
    const uint32_t count = bits_;
    const uint32_t rest = low_bits(acc_) & ((1u << count) - 1u);
    drain();
    at_byte_boundary(pos_);
    put_bits(job_, static_cast<int32_t>(rest), static_cast<int32_t>(count));
    pos_ = job_->out_len;
    acc_ = accumulator(0);
    bits_ = 0;
  }

 private:
  static Accumulator accumulator(uint32_t bits) {
#if defined(KVJF_BIT_WRITER_SSE2)
    return _mm_cvtsi32_si128(static_cast<int>(bits));
#else
    return bits;
#endif
  }
  static uint32_t low_bits(Accumulator acc) {
#if defined(KVJF_BIT_WRITER_SSE2)
    return static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
#else
    return static_cast<uint32_t>(acc);
#endif
  }

  // Where stream byte k (since the last drain) lies in the scratch area.
  uint8_t* stream_byte(uint32_t k) { return scratch_ + scratch_bytes - 1 - k; }
  // Where emit stores the word holding the first byte: its top byte.
  uint8_t* first_store() { return scratch_ + scratch_bytes - 8; }

  // The sixteen bytes in the opposite order.
  static __m128i turned_round(__m128i v) {
#if defined(KVJF_FORM_AVX2)
    return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
#else
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, 0x1B), 0xB1), 0xB1);
    return _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));
#endif
  }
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
  Accumulator acc_;
  uint32_t bits_;
  uint32_t bytes_ = 0;  // completed bytes in the scratch area
  uint8_t scratch_[scratch_bytes];
};

}  // namespace KVJF_FORM
