// What --help prints: the whole usage, or one command's.
#include "host/cli/arguments.h"

namespace kvhost::cli {
namespace {

constexpr const char* convert_usage = R"(usage: xdlhost convert IN OUT [options]

Converts one image to JPEG. IN is a BMP, PNM (P1-P6), PNG, TIFF, GIF or
JPEG file; OUT is the JPEG file. Either may be '-' for standard input or
output. The input's ICC profile and EXIF are kept unless --strip is given.
)";

constexpr const char* batch_usage = R"(usage: xdlhost batch -o DIR [-j N] [options] IN...

Converts several images at once, each to DIR/<name of IN>.jpg, and ends
with a tally of what was converted, what failed and what was skipped.
Inputs that would share an output are each skipped; with -r the images in
folders are converted, below DIR as they lie below each folder.
)";

constexpr const char* info_usage = R"(usage: xdlhost info [--plugin PATH]

Shows where the plug-in was found and what it reports about itself.
)";

constexpr const char* encoding_options = R"(
options:
  -q, --quality N         JPEG quality 1..100 (the plug-in's default is 75);
                          short options take their value in the same word too
  --option KEY=VALUE      any option for the plug-in (values up to 127 characters)
  --rows-per-block N      rows handed to the plug-in per call (default 64)
  --page N                the page of a multi-page TIFF (default 1)
  --strip                 no ICC profile or EXIF: exactly the plug-in's stream
  --plugin PATH           the plug-in library (default: $XDLHOST_PLUGIN, else
                          the one built or installed beside xdlhost)
  --quiet                 no progress bar, no summary, no notes on what the
                          input loses on the way
  -v, --verbose           a summary line per file, even when not on a terminal
)";

constexpr const char* batch_options = R"(  -j, --jobs N            conversions at a time (default: one per processor
                          this process may run on)
  -o, --output-dir DIR    where the JPEG files go (created if missing)
  -r, --recursive         convert the images in folders and below, mirrored
                          below DIR (hidden files are passed over)
  --keep-extension        name outputs NAME.EXT.jpg, so that a.png and a.tif
                          both get one
  --files-from FILE       inputs named in FILE, one a line ('-': standard input)
  -0, --null              the names in FILE end with NUL, as find writes them
                          with its option print0
  --update                skip an input whose output is not older than it
  --report FILE           one JSON line per input as it ends ('-': standard
                          output)
  --shard K/N             only the K-th of N parts of the inputs (1 <= K <= N),
                          for N copies on several machines
)";

constexpr const char* exit_statuses = R"(
exit status: 0 done, 2 usage, 3 input, 4 output, 5 plug-in, 130 cancelled,
1 unexpected failure.
)";

constexpr const char* overview = R"(usage:
  xdlhost convert IN OUT [options]      convert one image to JPEG
  xdlhost batch -o DIR [-j N] [options] IN...
                                        convert several images at once, each
                                        to DIR/<name of IN>.jpg
  xdlhost info [--plugin PATH]          show what the plug-in reports
  xdlhost help [COMMAND]                this, or the usage of one command
  xdlhost --help | --version

IN is a BMP, PNM (P1-P6), PNG, TIFF, GIF or JPEG file; OUT is the JPEG
file. Either may be '-' for standard input or output (convert only).
)";

}  // namespace

std::string usage_text(std::optional<Command> topic) {
  if (!topic) return std::string(overview) + encoding_options + batch_options + exit_statuses;
  switch (*topic) {
    case Command::convert: return std::string(convert_usage) + encoding_options + exit_statuses;
    case Command::batch: return std::string(batch_usage) + encoding_options + batch_options + exit_statuses;
    case Command::info: return std::string(info_usage) + exit_statuses;
    default: return usage_text();
  }
}

}  // namespace kvhost::cli
