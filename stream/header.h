// Every byte of the stream outside the entropy-coded data: the header that
// opens a job and the trailer that closes it.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// SOI, APP0, SOF0, DQT, DHT and SOS through the host's write. A short first
// write is reported as error 2 against output_name and the header goes on.
void write_header(JPGSTATE* job, const BITMAPINFOHEADER* bitmap_info, int32_t quality,
                  const char* output_name);

// Fills both qtable entries from base_qtable scaled by the quality.
void scale_qtables(JPGSTATE* job, uint32_t quality);

// FF D9 and 02 00, two writes.
void write_trailer(JPGSTATE* job);

// Exchanges the two bytes of a 16-bit field in place.
void swap16(void* field);

// x rounded, halves up; negative values round toward zero.
int32_t round_half_up(double x);

// The JFIF density in dots per inch for a bitmap's pixels per metre.
uint16_t density_dpi(int32_t pels_per_metre);
