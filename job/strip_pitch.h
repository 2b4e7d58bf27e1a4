// The row pitches of the strip buffers. The natural pitch, the MCUs of a row
// side by side, is a multiple of 2 KiB at widths such as 2048, 4096 or 16384,
// which puts the rows a block reads together into the same few cache sets
// (eight rows 4 KiB apart into one set); such a pitch gets one cache line
// more, so that consecutive rows fall into different sets.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"
#include "platform/isa_form.h"

// Named for the form of the file that includes them (platform/isa_form.h).
inline namespace KVJF_FORM {

inline int32_t padded_pitch(int32_t bytes) { return bytes % 2048 == 0 ? bytes + 64 : bytes; }

// strip_y: strip_height rows of mcus_per_row MCUs.
inline int32_t luma_strip_pitch(const JPGSTATE* job) { return padded_pitch(job->mcus_per_row * job->strip_height); }

// strip_cb and strip_cr: 8 rows of mcus_per_row 8-sample blocks each.
inline int32_t chroma_strip_pitch(const JPGSTATE* job) { return padded_pitch(job->mcus_per_row * 8); }

}  // namespace KVJF_FORM
