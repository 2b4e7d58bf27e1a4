// The encoder's form of a Huffman table (HUFFENC), derived from its BITS and
// HUFFVAL lists as T.81 Annex C describes.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// Figures C.1 to C.3 into code[] and size[] by symbol (which must be zero
// where the lists give no code); the number of codes, or -1 for a list that
// counts more than 256 codes or is not a proper prefix code, with code[] and
// size[] untouched. Also at compile time (coding/sparse_block_coder.h).
constexpr int derive_huffman_codes(const uint8_t* bits, const uint8_t* huffval, uint16_t* code, uint8_t* size) {
  // Figure C.1: the size of each code, in order, closed by a 0.
  uint8_t sizes[257] = {};
  int n = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < bits[length]; ++i) {
      if (n == 256) return -1;  // more codes than symbols
      sizes[n++] = static_cast<uint8_t>(length);
    }
  }
  sizes[n] = 0;

  // Figure C.2: consecutive codes within a length, one bit longer after it.
  uint16_t codes[257] = {};
  uint32_t next = 0;
  int k = 0;
  int si = sizes[0];
  while (sizes[k] != 0) {
    while (sizes[k] == si) codes[k++] = static_cast<uint16_t>(next++);
    if (next > (uint32_t{1} << si)) return -1;  // the codes of this length overflow it
    next <<= 1;
    ++si;
  }

  // Figure C.3: by symbol.
  for (k = 0; k < n; ++k) {
    code[huffval[k]] = codes[k];
    size[huffval[k]] = sizes[k];
  }
  return n;
}

// The same into a job's table, which also keeps the lists it came from;
// the number of codes, 0 for a refused list (the table untouched).
int derive_huffman(const uint8_t* bits, const uint8_t* huffval, HUFFENC* table);
