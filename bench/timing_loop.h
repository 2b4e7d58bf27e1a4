// The loop every timing program shares: BMP files in, one line of timing per
// file and quality out, so that a driver can run the programs of different
// targets in turn on the same files and compare them.
#pragma once

#include <functional>

#include "bench/encoders.h"

namespace bench {

using Encoder = std::function<EncodeResult(const BenchImage& image, int quality, Sink& sink)>;

// Arguments: [--qualities=75,95,100] [--warmup=1] [--repeat=1] [--write=DIR]
// FILE.bmp... For every file and quality: warm-up encodes, then the fastest
// of the repeated encodes, printed as
//   file <TAB> quality <TAB> seconds <TAB> bytes <TAB> peak job bytes (0: unknown)
// --write saves each stream as DIR/FILE.qQ.jpg (untimed). Returns the exit code.
int run_timing(int argc, char** argv, const Encoder& encode);

}  // namespace bench
