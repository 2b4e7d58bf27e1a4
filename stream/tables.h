// The constant tables of ITU-T T.81 Annex K that the stream carries, stored
// in the order the stream carries them.
#pragma once

#include <cstdint>

// Tables K.1 (luminance) and K.2 (chrominance), in zigzag order.
extern const uint8_t base_qtable[2][64];

// BITS lists: entry 0 unused, entry L the number of codes of length L.
// HUFFVAL lists: the symbols in order of increasing code length.
extern const uint8_t dc_luma_bits[17];     // K.3
extern const uint8_t dc_luma_huffval[12];
extern const uint8_t dc_chroma_bits[17];   // K.4
extern const uint8_t dc_chroma_huffval[12];
extern const uint8_t ac_luma_bits[17];     // K.5
extern const uint8_t ac_luma_huffval[162];
extern const uint8_t ac_chroma_bits[17];   // K.6
extern const uint8_t ac_chroma_huffval[162];
