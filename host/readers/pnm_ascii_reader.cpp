/*
 * Parses decimal samples or single bits from a buffered stream and writes them as bottom-up rows.
 * read_rows asks next_sample or next_bit for each value; both start at next_token_start, which
 * draws on next_byte, and that refills the buffer. The position only moves forward, so blocks have
 * to be asked for in order from the top.
 */
#include "host/readers/pnm_ascii_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/readers/input_error.h"

namespace kvhost {
namespace {

constexpr size_t buffer_bytes = 64 * 1024;

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

PnmAsciiReader::PnmAsciiReader(ByteSource& source, const PnmHeader& header, ImageFormat format)
    : ImageReader(std::move(format)), source_(source), header_(header), position_(header.data_offset),
      buffer_(buffer_bytes) {}

bool PnmAsciiReader::next_byte(uint8_t& byte) {
  // Everything buffered has been handed out, which is also the state at the start, when both
  // counts are 0. position_ is the file offset of the next refill, not of the next byte returned.
  if (taken_ == buffered_) {
    const uint64_t left = source_.size() > position_ ? source_.size() - position_ : 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer_.size()));
    if (want == 0) return false;
    if (!source_.read_at(position_, buffer_.data(), want)) throw InputError("the PNM samples cannot be read");
    position_ += want;
    buffered_ = want;
    taken_ = 0;
  }
  byte = buffer_[taken_++];
  return true;
}

uint8_t PnmAsciiReader::next_token_start() {
  uint8_t c = 0;
  while (true) {
    if (!next_byte(c)) throw InputError("truncated ASCII PNM: fewer samples than the header says");
    if (c == '#') {
      // A comment runs to the end of its line; a file that ends inside one is still short of
      // samples.
      while (c != '\n' && c != '\r') {
        if (!next_byte(c)) throw InputError("truncated ASCII PNM: fewer samples than the header says");
      }
    } else if (!is_space(c)) {
      return c;
    }
  }
}

uint32_t PnmAsciiReader::next_sample() {
  uint8_t c = next_token_start();
  if (c < '0' || c > '9') throw InputError("damaged ASCII PNM: a sample that is not a number");
  uint32_t value = 0;
  while (c >= '0' && c <= '9') {
    // Capped at 1048576, so the next step reaches at most 10485769 however many digits follow.
    value = std::min<uint32_t>(value * 10 + (c - '0'), 1u << 20);  // clamped later; no overflow
    if (!next_byte(c)) return value;  // the last sample may end the file
  }
  // The byte that ends a number is consumed, so it has to be whitespace: "12#" is refused,
  // although a comment may start after a space.
  if (!is_space(c)) throw InputError("damaged ASCII PNM: a sample that is not a number");
  return value;
}

uint8_t PnmAsciiReader::next_bit() {
  // PBM bits are single digits, with or without whitespace between them.
  const uint8_t c = next_token_start();
  // Takes one character at a time, so "0110" is four bits.
  if (c != '0' && c != '1') throw InputError("damaged ASCII PBM: a bit that is not 0 or 1");
  return c == '1' ? 1 : 0;
}

void PnmAsciiReader::read_rows(uint32_t /*top*/, uint32_t count, uint8_t* block) {
  const auto out_stride = static_cast<size_t>(stride());
  const auto width = static_cast<size_t>(format_.width);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* out = block + (count - 1 - i) * out_stride;
    if (header_.bitmap()) {
      // The bits are ORed in below, so the row has to start at zero. Pixel 10 goes to byte 1 with
      // mask 0x20, as the leftmost pixel is the highest bit.
      std::memset(out, 0, out_stride);
      for (size_t x = 0; x < width; ++x) out[x / 8] |= static_cast<uint8_t>(next_bit() << (7 - x % 8));
    } else if (header_.channels() == 1) {
      for (size_t x = 0; x < width; ++x) out[x] = scale_pnm_sample(next_sample(), header_.maxval);
    } else {
      for (size_t x = 0; x < width; ++x) {
        // Each call consumes input, and the file has red first while the output has blue first, so
        // red and green wait in locals.
        const uint8_t red = scale_pnm_sample(next_sample(), header_.maxval);
        const uint8_t green = scale_pnm_sample(next_sample(), header_.maxval);
        out[3 * x + 0] = scale_pnm_sample(next_sample(), header_.maxval);
        out[3 * x + 1] = green;
        out[3 * x + 2] = red;
      }
    }
  }
}

}  // namespace kvhost
