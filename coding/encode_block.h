// Transforms, quantises and Huffman-codes one level-shifted 8x8 block.
#pragma once

#include <cstdint>

#include "plugin/jpgstate.h"

int encode_block(int32_t* block, const uint8_t* qtable, const HUFFENC* dc_table,
                 const HUFFENC* ac_table, int32_t* predictor, JPGSTATE* job);
