#include "host/cli/arguments.h"

#include <cctype>
#include <string_view>

#include "host/cli/option_table.h"

namespace kvhost::cli {
namespace {

constexpr std::string_view white_space = " \t\n\v\f\r";
constexpr std::string_view precise_word = "precise";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// xdlhost gives the precise arithmetic unless told --exact: a plain number,
// or no quality at all (the plug-in's 75), gets the word after it. Any other
// text the user gave with --option goes to the plug-in as it is.
void ask_for_precise(CommandLine& line) {
  if (line.exact) return;
  const std::string* text = line.options.find(quality_key);
  if (text == nullptr) {
    (void)line.options.set(quality_key, "75 precise");
    return;
  }
  if (text->empty() || text->find_first_not_of("0123456789") != std::string::npos) return;
  (void)line.options.set(quality_key, *text + " precise");
}

Command command_named(const std::string& word) {
  if (word == "convert") return Command::convert;
  if (word == "batch") return Command::batch;
  if (word == "info") return Command::info;
  if (word == "help" || word == "--help" || word == "-h") return Command::help;
  if (word == "--version") return Command::version;
  if (word == "--option-table") return Command::option_table;
  throw UsageError("unknown command '" + word + "'");
}

bool takes_value(const std::string& name) {
  const OptionRow* row = find_option(name);
  return row != nullptr && !row->value_name.empty();
}

// Short options may carry their value attached, as in cjpeg's -q90.
bool is_short_with_value(const std::string& word) {
  return word.size() > 2 && word[0] == '-' && word[1] != '-' && takes_value(word.substr(0, 2));
}

// name: as typed. A flag is named by its long name when it does not apply,
// an option with a value as typed, as the messages about its value do.
void apply(CommandLine& line, const OptionRow& row, const std::string& name, const std::string& value) {
  if (!applies_to(row, line.command)) {
    const std::string shown = row.value_name.empty() ? std::string(row.long_name) : name;
    throw UsageError(shown + " does not apply to this command");
  }
  row.apply(line, name, value);
}

void check_operands(CommandLine& line, const std::vector<std::string>& operands) {
  switch (line.command) {
    case Command::convert:
      if (operands.size() != 2) throw UsageError("convert takes an input and an output");
      // Else the whole job would run before the name failed to be a file.
      if (operands[1].empty()) throw UsageError("convert needs an output name, not an empty one");
      line.inputs = {operands[0]};
      line.output = operands[1];
      return;
    case Command::batch:
      if (line.output_dir.empty()) throw UsageError("batch needs -o DIR");
      if (operands.empty() && !line.files_from) throw UsageError("batch needs at least one input");
      for (const auto& input : operands) {
        if (input == "-") throw UsageError("batch cannot read standard input (a list of inputs: --files-from -)");
      }
      line.inputs = operands;
      return;
    case Command::help:
      // "xdlhost help convert": that command's usage.
      if (operands.size() > 1) throw UsageError("help takes one command at most");
      if (operands.size() == 1) {
        line.help_topic = command_named(operands[0]);
        if (*line.help_topic == Command::help || *line.help_topic == Command::version) line.help_topic.reset();
      }
      return;
    default:
      if (!operands.empty()) throw UsageError("unexpected argument '" + operands.front() + "'");
      return;
  }
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) throw UsageError("no command given");
  line.command = command_named(arguments[0]);
  std::vector<std::string> operands;
  bool options_ended = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (options_ended || word == "-" || word.empty() || word[0] != '-') {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
    } else if (word == "--help" || word == "-h") {
      // "xdlhost convert --help": the usage of convert.
      if (line.command != Command::help) line.help_topic = line.command;
      if (line.help_topic == Command::version) line.help_topic.reset();
      line.command = Command::help;
      return line;
    } else if (const OptionRow* flag = find_option(word); flag != nullptr && flag->value_name.empty()) {
      apply(line, *flag, word, "");
    } else {
      // -q90, --quality=90 or --quality 90.
      std::string name = word;
      std::string value;
      const size_t equals = word.find('=');
      if (is_short_with_value(word)) {
        name = word.substr(0, 2);
        value = word.substr(2);
      } else if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
        name = word.substr(0, equals);
        value = word.substr(equals + 1);
      } else {
        if (!takes_value(name)) throw UsageError("unknown option '" + word + "'");
        if (i + 1 == arguments.size()) throw UsageError(name + " needs a value");
        value = arguments[++i];
      }
      const OptionRow* row = find_option(name);
      if (row == nullptr || (row->value_name.empty() && !row->value_after_equals)) {
        throw UsageError("unknown option '" + name + "'");
      }
      if (row->value_name.empty() && value.empty()) throw UsageError(name + "= needs a value after the '='");
      apply(line, *row, name, value);
    }
  }
  if (line.quiet && line.verbose) throw UsageError("--quiet and --verbose contradict each other");
  check_operands(line, operands);
  if (line.command == Command::convert || line.command == Command::batch) ask_for_precise(line);
  return line;
}

std::string arithmetic_name(const CommandLine& line) {
  const std::string* text = line.options.find(quality_key);
  if (text == nullptr) return "exact";
  // The number as the plug-in reads it: white space, a sign, digits.
  size_t i = text->find_first_not_of(white_space);
  if (i == std::string::npos) return "exact";
  if ((*text)[i] == '+' || (*text)[i] == '-') ++i;
  const size_t digits = i;
  while (i < text->size() && is_digit((*text)[i])) ++i;
  if (i == digits || i == text->size() || white_space.find((*text)[i]) == std::string_view::npos) return "exact";
  i = text->find_first_not_of(white_space, i);
  if (i == std::string::npos || text->size() - i < precise_word.size()) return "exact";
  for (size_t k = 0; k < precise_word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>((*text)[i + k])) != precise_word[k]) return "exact";
  }
  return text->find_first_not_of(white_space, i + precise_word.size()) == std::string::npos ? "precise" : "exact";
}

}  // namespace kvhost::cli
