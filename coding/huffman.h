// The encoder's form of a Huffman table (HUFFENC), derived from its BITS and
// HUFFVAL lists as T.81 Annex C describes.
#pragma once

#include <cstdint>

#include "job/jpgstate.h"

// Figures C.1 to C.3. Returns the number of codes; a list that counts more
// than 256 codes or is not a proper prefix code is refused: 0 is returned and
// the table is left untouched.
int derive_huffman(const uint8_t* bits, const uint8_t* huffval, HUFFENC* table);
