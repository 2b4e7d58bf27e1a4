/*
 * Wires a job record to a fixed buffer and a recording output, and packs bits independently for
 * comparison.
 */
#include "tests/stream/sink_job.h"

namespace stream_test {

SinkJob::SinkJob(uint32_t out_size, uint16_t strip_height)
    : buffer(out_size, 0), job(std::make_unique<JPGSTATE>()) {
  job->out_buf = buffer.data();
  job->out_size = out_size;
  job->out_len = 0;
  job->bit_pos = 8;
  job->strip_height = strip_height;
  job->io_procs = testhost::recording_procs();
  job->io_procs->open(&output, OF_CREATE, &job->io_handle);
}

std::vector<uint8_t> SinkJob::buffered() const {
  // out_len counts finished bytes, so the extra one is the partial byte; out_len must stay below
  // out_size.
  return {buffer.begin(), buffer.begin() + job->out_len + 1};
}

void ReferencePacker::put(int32_t value, int count) {
  const auto bits = static_cast<uint32_t>(value);
  for (int k = count - 1; k >= 0; --k) {
    pending_ = (pending_ << 1) | ((bits >> k) & 1u);
    if (++pending_count_ == 8) {
      bytes_.push_back(static_cast<uint8_t>(pending_));
      // A 0xFF data byte gets a stuffed zero.
      if (pending_ == 0xFF) bytes_.push_back(0x00);
      pending_ = 0;
      pending_count_ = 0;
    }
  }
}

std::vector<uint8_t> ReferencePacker::with_last_byte() const {
  std::vector<uint8_t> out = bytes_;
  // Pending 101 becomes A0; with nothing pending, a 00 is still appended.
  out.push_back(static_cast<uint8_t>(pending_ << (8 - pending_count_)));
  return out;
}

}  // namespace stream_test
