/*
 * Turns the argument words into a CommandLine or throws UsageError with a message for the user.
 * The first word fixes the command, because the option checks depend on it; the remaining words
 * are then sorted into options, applied as they are met, and operands, collected for a check at
 * the end. That last step makes sure the operands suit the command and moves them into the inputs
 * and the output.
 */
#include "host/cli/arguments.h"

#include <charconv>

namespace kvhost::cli {
namespace {

// The whole text must be digits. from_chars stops early at the x of "12x", refuses "", "+5" and
// "-1" for an unsigned value, and reports a number too large for the type as an error, so nothing
// wraps into the range.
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

// Keep these names in step with the branches of apply: one listed here but missing there would be
// accepted and silently ignored.
bool takes_value(const std::string& name) {
  return name == "-q" || name == "--quality" || name == "--option" || name == "--rows-per-block" ||
         name == "--plugin" || name == "-j" || name == "--jobs" || name == "-o" || name == "--output-dir";
}

// Relies on line.command being set already. For example, "convert a.bmp a.jpg -j 4" is refused
// because -j belongs to batch, while --plugin passes for every command.
void check_applies(const CommandLine& line, const std::string& name) {
  const bool encoding = name == "-q" || name == "--quality" || name == "--option" || name == "--rows-per-block" ||
                        name == "--quiet" || name == "--verbose";
  const bool batch_only = name == "-j" || name == "--jobs" || name == "-o" || name == "--output-dir";
  if ((encoding && line.command == Command::info) || (batch_only && line.command != Command::batch)) {
    throw UsageError(name + " does not apply to this command");
  }
}

void apply(CommandLine& line, const std::string& name, const std::string& value) {
  check_applies(line, name);
  if (name == "-q" || name == "--quality") {
    // Parsing and printing again normalises the text: "090" is stored as "90".
    const unsigned quality = parse_count(value, name, 1, 100);
    (void)line.options.set(quality_key, std::to_string(quality));
  } else if (name == "--option") {
    const auto pair = split_option(value);
    if (!pair) throw UsageError("--option needs KEY=VALUE, not '" + value + "'");
    if (auto problem = line.options.set(pair->first, pair->second)) throw UsageError(*problem);
  } else if (name == "--rows-per-block") {
    // A repeated option overwrites the earlier value, so the last one counts; the same holds for
    // --plugin, -j and -o.
    line.rows_per_block = parse_count(value, name, 1, 65535);
  } else if (name == "--plugin") {
    line.plugin = value;
  } else if (name == "-j" || name == "--jobs") {
    line.jobs = parse_count(value, name, 1, 256);
  } else if (name == "-o" || name == "--output-dir") {
    line.output_dir = value;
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
      // An empty value, as in "--output-dir=", ends here too, since it looks the same as no option
      // at all.
      if (line.output_dir.empty()) throw UsageError("batch needs -o DIR");
      if (operands.empty()) throw UsageError("batch needs at least one input");
      for (const auto& input : operands) {
        // Each output is named after its input, and standard input has no name to use.
        if (input == "-") throw UsageError("batch cannot read standard input");
      }
      line.inputs = operands;
      return;
    // info, help and version take no operands, so a stray word is reported rather than ignored.
    default:
      if (!operands.empty()) throw UsageError("unexpected argument '" + operands.front() + "'");
      return;
  }
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) throw UsageError("no command given");
  // An option in front of the command is not skipped: "--quiet convert" fails as an unknown
  // command.
  line.command = command_named(arguments[0]);
  std::vector<std::string> operands;
  bool options_ended = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // A lone "-" stands for a standard stream and so counts as an operand. The empty test must
    // precede word[0]. After "--", a file called "-a.bmp" can be named.
    if (options_ended || word == "-" || word.empty() || word[0] != '-') {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
    } else if (word == "--help" || word == "-h") {
      // Returns at once, so later words and the operands go unchecked, but an error in an earlier
      // word has already been thrown.
      line.command = Command::help;
      return line;
    } else if (word == "--quiet") {
      check_applies(line, word);
      line.quiet = true;
    } else if (word == "--verbose" || word == "-v") {
      // Passes the long name because check_applies does not list -v.
      check_applies(line, "--verbose");
      line.verbose = true;
    } else {
      std::string name = word;
      std::string value;
      const size_t equals = word.find('=');
      // Only long options split, and at the first equals sign: "--option=a=b" gives the value
      // "a=b", while "-q=90" stays whole and is refused as unknown.
      if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
        name = word.substr(0, equals);
        value = word.substr(equals + 1);
      } else {
        // Tested before the next word is taken, so a misspelt last option is reported as unknown
        // and not as lacking a value.
        if (!takes_value(name)) throw UsageError("unknown option '" + word + "'");
        if (i + 1 == arguments.size()) throw UsageError(name + " needs a value");
        // The next word is taken whatever it looks like: in "-o --help" the directory becomes
        // "--help". Advancing i keeps it from being read again as an option.
        value = arguments[++i];
      }
      // Catches the split form, such as "--quiet=1", where the name is known but takes no value.
      if (!takes_value(name)) throw UsageError("unknown option '" + name + "'");
      apply(line, name, value);
    }
  }
  // Waits until all words are read, since the two may come in either order.
  if (line.quiet && line.verbose) throw UsageError("--quiet and --verbose contradict each other");
  check_operands(line, operands);
  return line;
}

const char* usage_text() {
  return R"(usage:
  xdlhost convert IN OUT [options]      convert one image to JPEG
  xdlhost batch -o DIR [-j N] [options] IN...
                                        convert several images at once, each
                                        to DIR/<name of IN>.jpg
  xdlhost info [--plugin PATH]          show what the plug-in reports
  xdlhost --help | --version

IN is a BMP, binary PGM/PPM or PNG file; OUT is the JPEG file. Either may be
'-' for standard input or output (convert only).

options:
  -q, --quality N         JPEG quality 1..100 (the plug-in's default is 75)
  --option KEY=VALUE      any option for the plug-in (values up to 127 characters)
  --rows-per-block N      rows handed to the plug-in per call (default 64)
  -j, --jobs N            batch: conversions at a time (default: one per processor)
  -o, --output-dir DIR    batch: where the JPEG files go (created if missing)
  --plugin PATH           the plug-in library (default: $XDLHOST_PLUGIN, else
                          the one built or installed beside xdlhost)
  --quiet                 no progress bar and no summary
  -v, --verbose           a summary line per file, even when not on a terminal

exit status: 0 done, 2 usage, 3 input, 4 output, 5 plug-in, 130 cancelled,
1 unexpected failure.
)";
}

}  // namespace kvhost::cli
