// Transforms, quantises and Huffman-codes one level-shifted 8x8 block.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// block holds the level-shifted samples, row-major; it is left holding the
// quantised coefficients, with the DC difference in block[0].
int encode_block(int32_t* block, const uint8_t* qtable, const HUFFENC* dc_table,
                 const HUFFENC* ac_table, int32_t* predictor, JPGSTATE* job);

// encode_block in the precise arithmetic: fdct_8x8_precise, then each
// coefficient divided by 8 times its table entry, rounded.
int encode_block_precise(int32_t* block, const uint8_t* qtable, const HUFFENC* dc_table, const HUFFENC* ac_table,
                         int32_t* predictor, JPGSTATE* job);

// The coding steps of encode_block alone, on quantised coefficients
// (row-major, block[0] the DC value, replaced by its difference).
void code_coefficients(int32_t* block, const HUFFENC* dc_table, const HUFFENC* ac_table, int32_t* predictor,
                       JPGSTATE* job);
