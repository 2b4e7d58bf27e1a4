// The command-line fuzzer's body: any words as xdlhost's command line (the input split at zero
// bytes). The parser either refuses with a usage message or gives a command
// line whose values are within what the commands and the plug-in accept.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/harnesses.h"
#include "host/cli/arguments.h"

namespace kvfuzz {
namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_cli: %s\n", what);
  std::abort();
}

void check(const kvhost::cli::CommandLine& line) {
  using kvhost::cli::Command;
  if (line.rows_per_block < 1 || line.rows_per_block > 65535) fail("rows per block out of range");
  if (line.jobs > 256) fail("more jobs than allowed");
  if (line.shard.index < 1 || line.shard.index > line.shard.count) fail("a shard outside its count");
  for (const auto& [key, value] : line.options.entries()) {
    if (key.empty() || value.size() > kvhost::max_option_value) fail("an option the plug-in cannot take");
    // What the plug-in will read back is what was given.
    char text[kvhost::max_option_value + 1];
    if (kvhost::answer_option(&line.options, key.c_str(), text) != 0 || value != text) {
      if (value.find('\0') == std::string::npos) fail("an option is not answered as it was set");
    }
  }
  switch (line.command) {
    case Command::convert:
      if (line.inputs.size() != 1) fail("convert without one input");
      break;
    case Command::batch:
      // Inputs may come from a list alone (--files-from).
      if (line.output_dir.empty() || (line.inputs.empty() && !line.files_from)) fail("batch without a folder or inputs");
      for (const auto& input : line.inputs) {
        if (input == "-") fail("batch reading standard input");
      }
      break;
    default:
      if (!line.inputs.empty()) fail("operands kept for a command that takes none");
  }
}

}  // namespace

void run_cli_input(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  try {
    check(kvhost::cli::parse_command_line(arguments));
  } catch (const kvhost::cli::UsageError&) {
    // A refusal with its message is the answer to a bad command line.
  }
}

}  // namespace kvfuzz
