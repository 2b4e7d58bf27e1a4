// What --help prints: the whole usage, or one command's.
#include "host/cli/arguments.h"
#include "host/cli/option_table.h"
#include "host/readers/image_formats.h"

namespace kvhost::cli {
namespace {

// The text starts right after the opening parenthesis, so that the output has no blank line on
// top. It ends with a new line, and the sections that follow bring their own blank line.
constexpr const char* convert_usage = R"(usage: xdlhost convert IN OUT [options]

Converts one image to JPEG. IN is an image file (see below); OUT is the
JPEG file. Either may be '-' for standard input or output. The input's
metadata (EXIF, XMP, ICC profile, IPTC, comments) is kept unless --strip is
given.
)";

constexpr const char* batch_usage = R"(usage: xdlhost batch -o DIR [-j N] [options] IN...

Converts several images at once, each to DIR/<name of IN>.jpg, and ends
with a tally of what was converted, what failed and what was skipped.
Inputs that would share an output are each skipped; with -r the images in
folders are converted, below DIR as they lie below each folder.
)";

// info has no options section: its synopsis names what it takes.
constexpr const char* info_usage = R"(usage: xdlhost info [--plugin PATH]

Shows where the plug-in was found and what it reports about itself.
)";

// The new line right after the parenthesis is part of the text: it is the blank line that sets
// this off from what comes before.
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
)";

// Continues the paragraph about IN, so it has no blank line of its own and must directly follow
// formats_paragraph in the whole usage.
constexpr const char* overview_streams = R"(OUT is the JPEG file; IN and OUT may be '-' for standard input or output
(convert only).
)";

// The formats this build reads, from the table of formats, wrapped as the
// rest of the text is.
std::string formats_paragraph() {
  const std::string sentence = "IN is a " + readable_formats(true) + " file.";
  std::string text = "\n";
  size_t column = 0;
  size_t start = 0;
  while (start < sentence.size()) {
    size_t end = sentence.find(' ', start);
    if (end == std::string::npos) end = sentence.size();
    const size_t length = end - start;
    // The 1 is the space before the word. After 70 columns a word of 5 letters still fits, as 70 +
    // 1 + 5 = 76, while one of 6 starts a new line. A word longer than 76 is not broken: it gets a
    // line to itself.
    if (column > 0 && column + 1 + length > 76) {
      text += "\n";
      column = 0;
    } else if (column > 0) {
      text += ' ';
      ++column;
    }
    text.append(sentence, start, length);
    column += length;
    // Steps over the space. After the last word this is one past the sentence's end, which stops
    // the loop.
    start = end + 1;
  }
  return text + "\n";
}

// The text of the options in commands (CommandBit values), in table order:
// the tag, then the help from column 26, its further lines as far in.
std::string options_section(unsigned commands) {
  constexpr size_t help_column = 26;
  std::string text = "\noptions:\n";
  for (const OptionRow& row : option_table()) {
    if ((row.commands & commands) == 0) continue;
    std::string line = "  " + option_tag(row);
    // At least two spaces part the tag from its help. "-q, --quality N" with its indent takes 17
    // columns and gets 9 spaces; a tag of 22 characters just fits, and from 23 on the help begins
    // on the next line.
    line += line.size() + 2 <= help_column ? std::string(help_column - line.size(), ' ')
                                           : "\n" + std::string(help_column, ' ');
    for (const char c : row.help) line += c == '\n' ? "\n" + std::string(help_column, ' ') : std::string(1, c);
    text += line + "\n";
  }
  return text;
}

}  // namespace

std::string usage_text(std::optional<Command> topic) {
  // With all bits set, each row that applies to some command is listed.
  if (!topic) return std::string(overview) + formats_paragraph() + overview_streams + options_section(~0u) + exit_statuses;
  switch (*topic) {
    case Command::convert:
      return std::string(convert_usage) + formats_paragraph() + options_section(for_convert) + exit_statuses;
    case Command::batch:
      return std::string(batch_usage) + formats_paragraph() + options_section(for_batch) + exit_statuses;
    case Command::info: return std::string(info_usage) + exit_statuses;
    // A command without a usage of its own gets the whole text. The call passes no topic, so it
    // returns at the first line and goes no deeper.
    default: return usage_text();
  }
}

// Gives one line per row with four fields between tabs: long name, short name, value name, and the
// commands parted by spaces. The help text is left out.
std::string option_table_listing() {
  // An empty field becomes "-", so that a script splitting the line on white space does not lose a
  // column.
  const auto field = [](std::string_view text) { return text.empty() ? std::string("-") : std::string(text); };
  std::string text;
  for (const OptionRow& row : option_table()) {
    text += field(row.long_name) + "\t" + field(row.short_name) + "\t" + field(row.value_name) + "\t";
    std::string commands;
    if (row.commands & for_convert) commands += " convert";
    if (row.commands & for_batch) commands += " batch";
    if (row.commands & for_info) commands += " info";
    // Each name was added with a space before it, so " convert batch" becomes "convert batch". A
    // row needs at least one command bit: on an empty string substr(1) throws std::out_of_range.
    text += commands.substr(1) + "\n";
  }
  return text;
}

}  // namespace kvhost::cli
