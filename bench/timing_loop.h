// The loop every timing program shares: BMP files in, one line of timing per
// file (or batch of files) and quality out. With more than one encoder the
// encoders take turns encode by encode in this one process, so that a busy
// machine slows them alike and their ratio holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/encoders.h"

namespace bench {

using Encoder = std::function<EncodeResult(const BenchImage& image, const Quality& quality, Sink& sink)>;

// Arguments: [--qualities=75,95,100,75p] [--warmup=1] [--rounds=1]
// [--write=DIR] INPUT... An input is FILE.bmp, or @LIST: a text file of BMP
// paths, one a line, timed as one batch (every image encoded once per
// sample; the batch is named after LIST without its extension). A quality
// with a p after it asks for the precise arithmetic ("75 precise").
//
// For every input and quality: the warm-up encodes, then --rounds rounds, in
// each of which every encoder times one sample, the first encoder first in
// even rounds and last in odd ones. Printed per input and quality:
//   name <TAB> quality, then for each encoder
//   <TAB> median seconds <TAB> fastest seconds <TAB> bytes <TAB> peak job bytes (0: unknown)
// --write saves the first encoder's streams as DIR/IMAGE.qQUALITY.jpg
// (untimed). Returns the exit code.
int run_timing(int argc, char** argv, const std::vector<Encoder>& encoders);

}  // namespace bench
