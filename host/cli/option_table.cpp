// Every xdlhost option: its names, its value, the commands it applies to, its
// text in --help and what it sets. To add an option, add its row here (the
// usage lists rows in this order); the man page and the completion must then
// name it too, which tests/shipping/check_option_docs.sh checks.
#include "host/cli/option_table.h"

#include <charconv>

#include "host/metadata_segments.h"

namespace kvhost::cli {
namespace {

// Reads a decimal number that must fill the whole text. from_chars takes no plus sign, space or
// prefix, so '+5', ' 5' and '12x' are refused, as is a number too large for unsigned; leading
// zeros pass ('007' is 7). Both bounds are included, and option serves only to name the option in
// the message.
unsigned parse_count(const std::string& text, const std::string& option, unsigned low, unsigned high) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // stop must have reached end, or '12x' would pass as 12.
  if (error != std::errc() || stop != end || value < low || value > high) {
    throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

// The plug-in reads LOSSY_QUALITY its own way; a text that is not 1..100
// is passed on all the same, with a word to the user.
void check_quality_text(CommandLine& line, const std::string& key, const std::string& value) {
  if (key != quality_key) return;
  unsigned quality = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, quality);
  // '85' returns here; '0', '101', '85%' and an empty value go on to the warning.
  if (error == std::errc() && stop == end && quality >= 1 && quality <= 100) return;
  // Collected rather than printed, because --quiet may still follow on the command line; main
  // prints the warnings after parsing, unless it was given.
  line.warnings.push_back(std::string(quality_key) + "='" + value +
                          "' is not a number from 1 to 100; the plug-in makes of it what it can");
}

// The two commands that make JPEG files; a row with for_batch alone does not apply to convert.
constexpr unsigned encoding = for_convert | for_batch;

// A row holds the long name, the short name if any, the name of its value if any, the commands as
// bits, the help text and a function that stores the value in the CommandLine. These functions
// capture nothing and report a bad value by throwing UsageError, which main prints with a hint at
// --help. Where one assigns a field, a repeated option replaces the earlier value.
const OptionRow rows[] = {
    {"--quality", "-q", "N", encoding,
     "JPEG quality 1..100 (the plug-in's default is 75);\n"
     "short options take their value in the same word too",
     [](CommandLine& line, const std::string& name, const std::string& value) {
       (void)line.options.set(quality_key, std::to_string(parse_count(value, name, 1, 100)));
     }},
    {"--option", "", "KEY=VALUE", encoding, "any option for the plug-in (values up to 127 characters)",
     [](CommandLine& line, const std::string&, const std::string& value) {
       const auto pair = split_option(value);
       if (!pair) throw UsageError("--option needs KEY=VALUE, not '" + value + "'");
       // set answers with the text of a problem, or with nothing when it took the pair. It comes
       // before the quality check, so a refused value ends in the error alone.
       if (auto problem = line.options.set(pair->first, pair->second)) throw UsageError(*problem);
       check_quality_text(line, pair->first, pair->second);
     }},
    {"--rows-per-block", "", "N", encoding, "rows handed to the plug-in per call (default 64)",
     [](CommandLine& line, const std::string& name, const std::string& value) {
       // 0 is refused, so a block has at least one row.
       line.rows_per_block = parse_count(value, name, 1, 65535);
     }},
    {"--page", "", "N", encoding, "the page of a multi-page TIFF (default 1)",
     [](CommandLine& line, const std::string& name, const std::string& value) {
       // Pages count from 1, so 0 is refused.
       line.page = parse_count(value, name, 1, 65535);
     }},
    {"--exact", "", "", encoding,
     "the classic arithmetic: the stream every host toolkit\n"
     "gets from the plug-in (default: the precise one,\n"
     "whose pictures are libjpeg-turbo's)",
     [](CommandLine& line, const std::string&, const std::string&) { line.exact = true; }},
    {"--strip", "", "", encoding,
     "no metadata: exactly the plug-in's stream; --strip=LIST\n"
     "removes only the kinds listed (gps,exif,icc,xmp,iptc,comment)",
     [](CommandLine& line, const std::string&, const std::string& value) {
       // Bare --strip comes with an empty value, and job_settings then turns keep_metadata off. A
       // list leaves line.strip alone and only fills strip_kinds.
       if (value.empty()) {
         line.strip = true;
         return;
       }
       const auto kinds = parse_metadata_kinds(value);
       if (!kinds) {
         throw UsageError("--strip= takes a list of gps, exif, icc, xmp, iptc and comment, not '" + value + "'");
       }
       // Added to what is there: --strip=gps --strip=exif removes both kinds.
       line.strip_kinds |= *kinds;
     },
     true},
    {"--background", "", "COLOR", encoding,
     "what transparent pixels are flattened onto: white\n"
     "(the default), black or #rrggbb",
     [](CommandLine& line, const std::string&, const std::string& value) {
       const auto colour = parse_background(value);
       if (!colour) throw UsageError("--background needs white, black or #rrggbb, not '" + value + "'");
       line.background = *colour;
     }},
    {"--plugin", "", "PATH", encoding | for_info,
     "the plug-in library (default: $XDLHOST_PLUGIN, else\n"
     "the one built or installed beside xdlhost)",
     [](CommandLine& line, const std::string&, const std::string& value) { line.plugin = value; }},
    {"--quiet", "", "", encoding,
     "no progress bar, no summary, no notes on what the\n"
     "input loses on the way",
     [](CommandLine& line, const std::string&, const std::string&) { line.quiet = true; }},
    {"--verbose", "-v", "", encoding, "a summary line per file, even when not on a terminal",
     [](CommandLine& line, const std::string&, const std::string&) { line.verbose = true; }},
    {"--jobs", "-j", "N", for_batch,
     "conversions at a time (default: one per processor\n"
     "this process may run on)",
     [](CommandLine& line, const std::string& name, const std::string& value) {
       line.jobs = parse_count(value, name, 1, 256);
     }},
    {"--output-dir", "-o", "DIR", for_batch, "where the JPEG files go (created if missing)",
     [](CommandLine& line, const std::string&, const std::string& value) { line.output_dir = value; }},
    {"--recursive", "-r", "", for_batch,
     "convert the images in folders and below, mirrored\n"
     "below DIR (hidden files are passed over)",
     [](CommandLine& line, const std::string&, const std::string&) { line.recursive = true; }},
    {"--keep-extension", "", "", for_batch,
     "name outputs NAME.EXT.jpg, so that a.png and a.tif\n"
     "both get one",
     [](CommandLine& line, const std::string&, const std::string&) { line.keep_extension = true; }},
    {"--files-from", "", "FILE", for_batch, "inputs named in FILE, one a line ('-': standard input)",
     [](CommandLine& line, const std::string& name, const std::string& value) {
       // '-' passes as it is; read_input_list takes it for standard input.
       if (value.empty()) throw UsageError(name + " needs a file, or - for standard input");
       line.files_from = value;
     }},
    {"--null", "-0", "", for_batch,
     "the names in FILE end with NUL, as find writes them\n"
     "with its option print0",
     [](CommandLine& line, const std::string&, const std::string&) { line.null_separated = true; }},
    {"--update", "", "", for_batch, "skip an input whose output is not older than it",
     [](CommandLine& line, const std::string&, const std::string&) { line.update = true; }},
    {"--report", "", "FILE", for_batch,
     "one JSON line per input as it ends ('-': standard\n"
     "output)",
     [](CommandLine& line, const std::string& name, const std::string& value) {
       if (value.empty()) throw UsageError(name + " needs a file, or - for standard output");
       line.report = value;
     }},
    {"--shard", "", "K/N", for_batch,
     "only the K-th of N parts of the inputs (1 <= K <= N),\n"
     "for N copies on several machines",
     [](CommandLine& line, const std::string&, const std::string& value) { line.shard = parse_shard(value); }},
};

}  // namespace

// The span, like the pointer find_option gives, refers to rows itself, which lives as long as the
// program, so callers may keep it.
std::span<const OptionRow> option_table() { return rows; }

// Looks through the rows in order for an exact match of either name, dashes included: '--quality'
// and '-q' find the same row, while '--qual' finds none and gives nullptr. A value joined on with
// '=' must be split off before the call, or nothing matches.
const OptionRow* find_option(std::string_view name) {
  for (const OptionRow& row : rows) {
    // Without the empty() test an empty name would match the first row that has no short name,
    // --option.
    if (name == row.long_name || (!row.short_name.empty() && name == row.short_name)) return &row;
  }
  return nullptr;
}

// Tests the command's bit in the row: --plugin applies to info as well as to convert and batch,
// --jobs to batch alone.
bool applies_to(const OptionRow& row, Command command) {
  switch (command) {
    case Command::convert: return (row.commands & for_convert) != 0;
    case Command::batch: return (row.commands & for_batch) != 0;
    case Command::info: return (row.commands & for_info) != 0;
    // They take what convert takes, and do nothing with it.
    case Command::help:
    case Command::version: return (row.commands & for_convert) != 0;
    case Command::option_table: return false;
  }
  // Reached only by a value outside the enumeration; as the switch has no default, compilers can
  // warn when a new Command lacks a case.
  return false;
}

// Joins the names and the value's name as a user would read them: '-q, --quality N', '--option
// KEY=VALUE', '--exact'. --strip shows no value, since its value_name is empty; its help text
// tells of the list.
std::string option_tag(const OptionRow& row) {
  std::string tag;
  if (!row.short_name.empty()) tag.append(row.short_name).append(", ");
  tag.append(row.long_name);
  if (!row.value_name.empty()) tag.append(" ").append(row.value_name);
  return tag;
}

}  // namespace kvhost::cli
