// The xdlhost command line, parsed and checked.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/cli/shard.h"
#include "host/options.h"
#include "host/readers/transparency.h"

namespace kvhost::cli {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// option_table: `xdlhost --option-table`, the options as the docs check reads
// them (not in --help: it is for the build, not for users).
enum class Command { convert, batch, info, help, version, option_table };

struct CommandLine {
  Command command = Command::help;
  std::optional<Command> help_topic;  // help: the command asked about
  std::vector<std::string> inputs;    // convert: the input; batch: all of them
  std::string output;                 // convert: the output file or "-"
  std::string output_dir;             // batch
  unsigned jobs = 0;                  // batch; 0: one per processor
  bool recursive = false;             // batch -r: folders are walked, outputs mirror them
  bool keep_extension = false;        // batch: NAME.EXT.jpg rather than NAME.jpg
  std::optional<std::string> files_from;  // batch: a list of inputs, "-" for standard input
  bool null_separated = false;        // the list's names end with NUL, not a new line
  bool update = false;                // batch: skip inputs whose output is not older
  std::optional<std::string> report;  // batch: JSON Lines, one for each input
  Shard shard;                        // batch: this copy's part of the inputs
  OptionBlock options;
  uint32_t rows_per_block = 64;
  uint32_t page = 1;                  // of a TIFF
  bool strip = false;                 // no metadata: exactly the plug-in's stream
  bool exact = false;                 // the classic arithmetic, not the precise one
  uint32_t strip_kinds = 0;           // --strip=LIST: these kinds only (MetadataKind bits)
  Background background;              // transparency is flattened onto it
  std::optional<std::string> plugin;
  bool quiet = false;
  bool verbose = false;
  std::vector<std::string> warnings;  // about the command line, for standard error
};

// argv without the program name. Throws UsageError. Unless --exact is given,
// a LOSSY_QUALITY that is a plain number (from -q or --option), or none at
// all (75), gets the word "precise" after it.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// "precise" when the quality text asks the plug-in for the precise
// arithmetic (the number, white space, the word, nothing else), else "exact".
std::string arithmetic_name(const CommandLine& line);

// The whole usage, or that of one command.
std::string usage_text(std::optional<Command> topic = std::nullopt);

// One line per option: long name, short name, value and the commands it
// applies to, separated by tabs, '-' for a field that is empty.
std::string option_table_listing();

}  // namespace kvhost::cli
