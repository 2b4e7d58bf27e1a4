// Derivation of the encoder's code tables, T.81 Figures C.1 to C.3.
#include "coding/huffman.h"

int derive_huffman(const uint8_t* bits, const uint8_t* huffval, HUFFENC* table) {
  // Figure C.1: the size of each code, in order, closed by a 0.
  uint8_t sizes[257];
  int n = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < bits[length]; ++i) {
      if (n == 256) return 0;  // more codes than symbols
      sizes[n++] = static_cast<uint8_t>(length);
    }
  }
  sizes[n] = 0;

  // Figure C.2: consecutive codes within a length, one bit longer after it.
  uint16_t codes[257];
  uint32_t code = 0;
  int k = 0;
  int si = sizes[0];
  while (sizes[k] != 0) {
    while (sizes[k] == si) codes[k++] = static_cast<uint16_t>(code++);
    if (code > (uint32_t{1} << si)) return 0;  // the codes of this length overflow it
    code <<= 1;
    ++si;
  }

  // Figure C.3: by symbol.
  table->bits = bits;
  table->huffval = huffval;
  for (k = 0; k < n; ++k) {
    table->code[huffval[k]] = codes[k];
    table->size[huffval[k]] = sizes[k];
  }
  return n;
}
