// RLE8 and RLE4 pixel data, decoded in the order it is stored (bottom row
// first) into 8-bit palette rows.
#pragma once

#include "host/readers/bmp_header.h"
#include "host/readers/row_spool.h"

namespace kvhost {

// Appends layout.height rows of row_stride(width, 8) bytes to spool, bottom
// row first. Pixels the data skips (deltas, early ends of line or of the
// bitmap) are palette index 0. Throws InputError on runs past the end of a
// row or of the image, and on data that ends too soon.
void decode_rle(ByteSource& source, const BmpLayout& layout, RowSpool& spool);

}  // namespace kvhost
