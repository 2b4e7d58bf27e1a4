// A bare job record for the bit sink: an output buffer of exactly out_size
// heap bytes (so that AddressSanitizer sees a one-byte overrun) and the
// recording file procedures behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "job/jpgstate.h"
#include "tests/support/test_host.h"

namespace stream_test {

struct SinkJob {
  explicit SinkJob(uint32_t out_size, uint16_t strip_height = 8);

  // Finished bytes of out_buf followed by the byte being filled.
  std::vector<uint8_t> buffered() const;

  testhost::RecordingOutput output;
  std::vector<uint8_t> buffer;
  std::unique_ptr<JPGSTATE> job;
};

// T.81 F.1.2.3 packing with no buffer limit, written plainly: the expected
// side of the sink tests.
class ReferencePacker {
 public:
  void put(int32_t value, int count);
  // The finished bytes, then the pending bits padded with 0-bits to a byte.
  std::vector<uint8_t> with_last_byte() const;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t pending_ = 0;
  int pending_count_ = 0;
};

}  // namespace stream_test
