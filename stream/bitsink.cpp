// The bit sink. Bits are placed one at a time, most significant first; every
// completed 0xFF byte is followed by a stuffed 0x00 (T.81 F.1.2.3).
#include "stream/bitsink.h"

const uint8_t byte_masks[9] = {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

const uint32_t value_masks[17] = {0,      0x0001, 0x0002, 0x0004, 0x0008, 0x0010,
                                  0x0020, 0x0040, 0x0080, 0x0100, 0x0200, 0x0400,
                                  0x0800, 0x1000, 0x2000, 0x4000, 0x8000};

int32_t host_write(const JPGSTATE* job, const void* bytes, uint32_t count) {
  return job->io_procs->write(job->io_handle, bytes, count);
}

namespace {

// The byte at out_len has just received its last bit.
void complete_byte(JPGSTATE* job) {
  uint8_t* buf = job->out_buf;
  const bool stuff = buf[job->out_len] == 0xFF;
  job->bit_pos = 8;
  const uint32_t room_needed = stuff ? 2u : 1u;  // the stuffed byte, if any, and the next byte
  if (job->out_len + room_needed >= job->out_size) {
    // A strip that codes to more than the buffer holds hands its finished
    // bytes over now. Only where the writes fall changes, never the bytes of
    // the stream.
    host_write(job, buf, job->out_len + 1);
    job->out_len = 0;
    if (stuff) buf[job->out_len++] = 0x00;
    buf[job->out_len] = 0x00;
    return;
  }
  if (stuff) buf[++job->out_len] = 0x00;
  buf[++job->out_len] = 0x00;
}

}  // namespace

int put_bits(JPGSTATE* job, int32_t value, int32_t count) {
  const auto bits = static_cast<uint32_t>(value);
  for (int32_t k = count; k >= 1; --k) {
    if (bits & value_masks[k]) job->out_buf[job->out_len] |= byte_masks[job->bit_pos];
    if (--job->bit_pos == 0) complete_byte(job);
  }
  return 0;
}

void row_flush(JPGSTATE* job, int32_t stride) {
  const uint32_t threshold = job->out_size - static_cast<uint32_t>(stride) * job->strip_height;
  if (job->out_len > threshold) {
    host_write(job, job->out_buf, job->out_len);
    job->out_buf[0] = job->out_buf[job->out_len];
    job->out_len = 0;
  }
}

void final_flush(JPGSTATE* job) { host_write(job, job->out_buf, job->out_len + 1); }

void final_flush_padded(JPGSTATE* job) {
  // One bits up to the byte boundary (stuffed like any other 0xFF), and no
  // byte at all when the data ends on a boundary.
  if (job->bit_pos != 8) put_bits(job, (int32_t{1} << job->bit_pos) - 1, job->bit_pos);
  host_write(job, job->out_buf, job->out_len);
}
