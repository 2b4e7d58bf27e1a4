// Level shift and integer forward DCT of one 8x8 block.
#pragma once

#include <cstddef>
#include <cstdint>

// block[r * 8 + c] = source[r * pitch + c] - 128.
void load_block(const uint8_t* source, int32_t* block, int32_t pitch);

// In place; the coefficients come out at the scale of T.81 A.3.3.
void fdct_8x8(int32_t* block);

// The same flow graph with two fraction bits kept between the passes (the
// accurate integer DCT of the standard libraries): in place, the
// coefficients come out eight times the scale of T.81 A.3.3.
void fdct_8x8_precise(int32_t* block);
