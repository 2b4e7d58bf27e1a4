// Derivation of the encoder's code tables, T.81 Figures C.1 to C.3.
#include "coding/huffman.h"

int derive_huffman(const uint8_t* bits, const uint8_t* huffval, HUFFENC* table) {
  const int n = derive_huffman_codes(bits, huffval, table->code, table->size);
  if (n < 0) return 0;
  table->bits = bits;
  table->huffval = huffval;
  return n;
}
