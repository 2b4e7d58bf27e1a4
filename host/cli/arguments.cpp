#include "host/cli/arguments.h"

#include <charconv>

namespace kvhost::cli {
namespace {

unsigned parse_count(const std::string& text, const std::string& option, unsigned low, unsigned high) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < low || value > high) {
    throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

Command command_named(const std::string& word) {
  if (word == "convert") return Command::convert;
  if (word == "batch") return Command::batch;
  if (word == "info") return Command::info;
  if (word == "help" || word == "--help" || word == "-h") return Command::help;
  if (word == "--version") return Command::version;
  throw UsageError("unknown command '" + word + "'");
}

bool takes_value(const std::string& name) {
  return name == "-q" || name == "--quality" || name == "--option" || name == "--rows-per-block" ||
         name == "--plugin" || name == "-j" || name == "--jobs" || name == "-o" || name == "--output-dir" ||
         name == "--page" || name == "--files-from" || name == "--report" || name == "--shard";
}

// Short options may carry their value attached, as in cjpeg's -q90.
bool is_short_with_value(const std::string& word) {
  return word.size() > 2 && word[0] == '-' && word[1] != '-' && takes_value(word.substr(0, 2));
}

void check_applies(const CommandLine& line, const std::string& name) {
  const bool encoding = name == "-q" || name == "--quality" || name == "--option" || name == "--rows-per-block" ||
                        name == "--quiet" || name == "--verbose" || name == "--page" || name == "--strip";
  const bool batch_only = name == "-j" || name == "--jobs" || name == "-o" || name == "--output-dir" ||
                          name == "--recursive" || name == "--keep-extension" || name == "--files-from" ||
                          name == "--null" || name == "--update" || name == "--report" || name == "--shard";
  if ((encoding && line.command == Command::info) || (batch_only && line.command != Command::batch)) {
    throw UsageError(name + " does not apply to this command");
  }
}

// The plug-in reads LOSSY_QUALITY its own way; a text that is not 1..100
// is passed on all the same, with a word to the user.
void check_quality_text(CommandLine& line, const std::string& key, const std::string& value) {
  if (key != quality_key) return;
  unsigned quality = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, quality);
  if (error == std::errc() && stop == end && quality >= 1 && quality <= 100) return;
  line.warnings.push_back(std::string(quality_key) + "='" + value +
                          "' is not a number from 1 to 100; the plug-in makes of it what it can");
}

void apply(CommandLine& line, const std::string& name, const std::string& value) {
  check_applies(line, name);
  if (name == "-q" || name == "--quality") {
    const unsigned quality = parse_count(value, name, 1, 100);
    (void)line.options.set(quality_key, std::to_string(quality));
  } else if (name == "--option") {
    const auto pair = split_option(value);
    if (!pair) throw UsageError("--option needs KEY=VALUE, not '" + value + "'");
    if (auto problem = line.options.set(pair->first, pair->second)) throw UsageError(*problem);
    check_quality_text(line, pair->first, pair->second);
  } else if (name == "--rows-per-block") {
    line.rows_per_block = parse_count(value, name, 1, 65535);
  } else if (name == "--page") {
    line.page = parse_count(value, name, 1, 65535);
  } else if (name == "--plugin") {
    line.plugin = value;
  } else if (name == "-j" || name == "--jobs") {
    line.jobs = parse_count(value, name, 1, 256);
  } else if (name == "-o" || name == "--output-dir") {
    line.output_dir = value;
  } else if (name == "--files-from") {
    if (value.empty()) throw UsageError("--files-from needs a file, or - for standard input");
    line.files_from = value;
  } else if (name == "--report") {
    if (value.empty()) throw UsageError("--report needs a file, or - for standard output");
    line.report = value;
  } else if (name == "--shard") {
    line.shard = parse_shard(value);
  }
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
      if (line.null_separated && !line.files_from) throw UsageError("--null applies to a list of --files-from");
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
    } else if (word == "--quiet") {
      check_applies(line, word);
      line.quiet = true;
    } else if (word == "--verbose" || word == "-v") {
      check_applies(line, "--verbose");
      line.verbose = true;
    } else if (word == "--strip") {
      check_applies(line, word);
      line.strip = true;
    } else if (word == "-r" || word == "--recursive") {
      check_applies(line, "--recursive");
      line.recursive = true;
    } else if (word == "-0" || word == "--null") {
      check_applies(line, "--null");
      line.null_separated = true;
    } else if (word == "--keep-extension" || word == "--update") {
      check_applies(line, word);
      (word == "--update" ? line.update : line.keep_extension) = true;
    } else if (is_short_with_value(word)) {
      apply(line, word.substr(0, 2), word.substr(2));
    } else {
      std::string name = word;
      std::string value;
      const size_t equals = word.find('=');
      if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
        name = word.substr(0, equals);
        value = word.substr(equals + 1);
      } else {
        if (!takes_value(name)) throw UsageError("unknown option '" + word + "'");
        if (i + 1 == arguments.size()) throw UsageError(name + " needs a value");
        value = arguments[++i];
      }
      if (!takes_value(name)) throw UsageError("unknown option '" + name + "'");
      apply(line, name, value);
    }
  }
  if (line.quiet && line.verbose) throw UsageError("--quiet and --verbose contradict each other");
  check_operands(line, operands);
  return line;
}

}  // namespace kvhost::cli
