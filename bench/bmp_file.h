// Bitmaps on disk: the timing programs of every target read the same files.
#pragma once

#include <string>

#include "bench/images.h"

namespace bench {

// Reads an uncompressed bottom-up BMP of 1, 4, 8 or 24 bits, with libjpeg-
// turbo's rows prepared (an 8-bit identity grey palette makes a grey image).
// Exits the program with a message when the file cannot be read.
BenchImage read_bmp(const std::string& path);

// Writes the DIB as a BMP file; false when the file cannot be written.
bool write_bmp(const std::string& path, const BenchImage& image);

}  // namespace bench
