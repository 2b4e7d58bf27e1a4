// The options of xdlhost, one row each. The parser, the usage text and
// `xdlhost --option-table` (what the docs check compares the man page and the
// bash completion with) all read this one table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/cli/arguments.h"

namespace kvhost::cli {

// The commands an option applies to, as bits of OptionRow::commands.
enum CommandBit : unsigned { for_convert = 1u << 0, for_batch = 1u << 1, for_info = 1u << 2 };

struct OptionRow {
  std::string_view long_name;   // "--quality"
  std::string_view short_name;  // "-q"; empty when there is none
  std::string_view value_name;  // "N", as in "--quality N"; empty for a flag
  unsigned commands;            // CommandBit values
  std::string_view help;        // its text in --help, '\n' between lines
  // Puts the option into line. name: as the user typed it, for messages;
  // value: empty for a flag.
  void (*apply)(CommandLine& line, const std::string& name, const std::string& value);
  // A flag that also takes a value after '=' ("--strip=gps"): apply gets it.
  bool value_after_equals = false;
};

std::span<const OptionRow> option_table();

// The row with this long or short name; nullptr when there is none.
const OptionRow* find_option(std::string_view name);

bool applies_to(const OptionRow& row, Command command);

// "-q, --quality N": how --help and the man page name the option.
std::string option_tag(const OptionRow& row);

}  // namespace kvhost::cli
