// The xdlhost command line, parsed and checked.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/options.h"

namespace kvhost::cli {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Command { convert, batch, info, help, version };

struct CommandLine {
  Command command = Command::help;
  std::vector<std::string> inputs;  // convert: the input; batch: all of them
  std::string output;               // convert: the output file or "-"
  std::string output_dir;           // batch
  unsigned jobs = 0;                // batch; 0: one per processor
  OptionBlock options;
  uint32_t rows_per_block = 64;
  std::optional<std::string> plugin;
  bool quiet = false;
  bool verbose = false;
};

// argv without the program name. Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

const char* usage_text();

}  // namespace kvhost::cli
