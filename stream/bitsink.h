// The bit sink: packs entropy-coded bits into the job's output buffer with
// byte stuffing and hands finished bytes to the host's write.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

extern const uint8_t byte_masks[9];    // entry k: 1 << (k - 1)
extern const uint32_t value_masks[17]; // entry k: 1 << (k - 1)

// Appends the low count (0..16) bits of value, most significant first.
int put_bits(JPGSTATE* job, int32_t value, int32_t count);

// At the top of each scan line: passes the finished bytes to the host when
// the room left might not hold another strip.
void row_flush(JPGSTATE* job, int32_t stride);

// At the end of the job: the finished bytes and the byte being filled (its
// free bits 0, a whole zero byte when none of it is filled).
void final_flush(JPGSTATE* job);

// The same in the precise arithmetic: the byte being filled padded with one
// bits, as T.81 F.1.2.3 recommends and the standard libraries do; nothing
// more when the data ends on a byte boundary.
void final_flush_padded(JPGSTATE* job);

// One call of the host's write with the job's handle.
int32_t host_write(const JPGSTATE* job, const void* bytes, uint32_t count);
