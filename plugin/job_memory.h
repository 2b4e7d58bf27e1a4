// The job's working buffers: zero-filled movable blocks, locked once when
// allocated so that their addresses hold for the whole job.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// A locked, zero-filled buffer of the given size, or null.
uint8_t* allocate_buffer(uint32_t size);

// Unlocks and frees a buffer from its address; null is ignored.
void release_buffer(uint8_t* buffer);

// Releases out_buf, plane_y, strip_y and strip_cb, in this order, each one
// that was allocated.
void release_job_buffers(JPGSTATE* job);
