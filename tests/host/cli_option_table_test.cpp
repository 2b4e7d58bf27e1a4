// The table of options against the parser and the usage that read it: every
// row is reached by each of its names and forms, applies to exactly the
// commands whose usage names it, and the usage tags no option the table lacks.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/cli/option_table.h"

namespace {

using kvhost::cli::Command;
using kvhost::cli::OptionRow;
using kvhost::cli::UsageError;
using Words = std::vector<std::string>;

// A value each kind of value accepts; a new kind needs its sample here.
std::string sample_value(const OptionRow& row) {
  static const std::map<std::string, std::string, std::less<>> samples = {
      {"N", "2"}, {"KEY=VALUE", "K=V"}, {"DIR", "out"}, {"PATH", "lib.so"}, {"COLOR", "black"},
      {"FILE", "list.txt"}, {"K/N", "1/2"}};
  const auto found = samples.find(row.value_name);
  if (found == samples.end()) {
    ADD_FAILURE() << "no sample value for " << row.value_name << " of " << row.long_name;
    return "";
  }
  return found->second;
}

// Every way to write the option: --name VALUE, --name=VALUE, -x VALUE, -xVALUE.
std::vector<Words> forms(const OptionRow& row) {
  std::vector<Words> all;
  for (const std::string_view name : {row.long_name, row.short_name}) {
    if (name.empty()) continue;
    const std::string word(name);
    if (row.value_name.empty()) {
      all.push_back({word});
      continue;
    }
    const std::string value = sample_value(row);
    all.push_back({word, value});
    all.push_back({name == row.long_name ? word + "=" + value : word + value});
  }
  return all;
}

struct CommandCase {
  Command command;
  Words words;  // the shortest line of the command that parses
};

const CommandCase commands[] = {
    {Command::convert, {"convert", "in.bmp", "out.jpg"}},
    {Command::batch, {"batch", "-o", "out", "in.bmp"}},
    {Command::info, {"info"}},
};

// True when the line parses; false when the option does not apply; any
// other refusal fails the test.
bool parses(const Words& line) {
  try {
    (void)kvhost::cli::parse_command_line(line);
    return true;
  } catch (const UsageError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("does not apply to this command"), std::string::npos) << message;
    return false;
  }
}

TEST(OptionTable, EveryRowIsFoundByEachOfItsNames) {
  const std::regex long_name("--[a-z][a-z0-9-]+");
  const std::regex short_name("-[a-zA-Z0-9]");
  for (const OptionRow& row : kvhost::cli::option_table()) {
    const std::string name(row.long_name);
    EXPECT_TRUE(std::regex_match(name, long_name)) << name;
    EXPECT_TRUE(row.short_name.empty() || std::regex_match(std::string(row.short_name), short_name)) << name;
    // Words the parser takes before it looks at the table.
    for (const char* taken : {"--help", "-h", "--version", "--option-table"}) {
      EXPECT_NE(row.long_name, taken);
      EXPECT_NE(row.short_name, taken);
    }
    EXPECT_EQ(kvhost::cli::find_option(row.long_name), &row) << name << " is in the table twice";
    if (!row.short_name.empty()) {
      EXPECT_EQ(kvhost::cli::find_option(row.short_name), &row) << row.short_name;
    }
    EXPECT_NE(row.commands, 0u) << name;
    EXPECT_FALSE(row.help.empty()) << name;
  }
}

TEST(OptionTable, ParserAndUsageAgree) {
  for (const auto& [command, words] : commands) {
    const std::string usage = kvhost::cli::usage_text(command);
    for (const OptionRow& row : kvhost::cli::option_table()) {
      const std::regex named("(^|[^a-z-])" + std::string(row.long_name) + "([^a-z-]|$)");
      const bool in_usage = std::regex_search(usage, named);
      for (const Words& form : forms(row)) {
        Words line = words;
        line.insert(line.end(), form.begin(), form.end());
        const bool accepted = parses(line);
        EXPECT_EQ(accepted, in_usage) << line[0] << " " << form[0] << (accepted ? " parses" : " is refused")
                                      << " but its usage " << (in_usage ? "names" : "does not name") << " it";
      }
    }
  }
}

TEST(OptionTable, UsageTagsOnlyTheTablesOptions) {
  const std::regex tag_line("\n  (-[a-zA-Z0-9], )?(--[a-z][a-z0-9-]*)[^\n]*");
  for (const auto& topic : {std::optional<Command>(), std::optional(Command::convert), std::optional(Command::batch)}) {
    const std::string usage = kvhost::cli::usage_text(topic);
    size_t tags = 0;
    for (auto match = std::sregex_iterator(usage.begin(), usage.end(), tag_line); match != std::sregex_iterator();
         ++match) {
      const OptionRow* row = kvhost::cli::find_option((*match)[2].str());
      ASSERT_NE(row, nullptr) << "the usage shows an option the table lacks: " << match->str();
      EXPECT_EQ(match->str().substr(3, kvhost::cli::option_tag(*row).size() + 1), kvhost::cli::option_tag(*row) + " ");
      ++tags;
    }
    EXPECT_GT(tags, 0u);
  }
  // The whole usage shows every option.
  const std::string usage = kvhost::cli::usage_text();
  for (const OptionRow& row : kvhost::cli::option_table()) {
    EXPECT_NE(usage.find("\n  " + kvhost::cli::option_tag(row) + " "), std::string::npos) << row.long_name;
  }
}

// How refusals name the option: as typed for a value's problems, a flag by
// its long name, a word that is no option whole.
TEST(Arguments, RefusalsNameTheOption) {
  const std::vector<std::pair<Words, std::string>> cases = {
      {{"convert", "a", "b", "-q0"}, "-q needs a whole number from 1 to 100, not '0'"},
      {{"convert", "a", "b", "--quality=x"}, "--quality needs a whole number from 1 to 100, not 'x'"},
      {{"convert", "a", "b", "--page"}, "--page needs a value"},
      {{"convert", "a", "b", "-j", "2"}, "-j does not apply to this command"},
      {{"info", "--output-dir=d"}, "--output-dir does not apply to this command"},
      {{"info", "-v"}, "--verbose does not apply to this command"},
      {{"convert", "a", "b", "-vq"}, "unknown option '-vq'"},
      {{"convert", "a", "b", "--quiet=1"}, "unknown option '--quiet'"},
      // --strip alone is a flag; --strip=LIST names kinds.
      {{"convert", "a", "b", "--strip=gps,location"},
       "--strip= takes a list of gps, exif, icc, xmp, iptc and comment, not 'gps,location'"},
      {{"convert", "a", "b", "--strip="}, "--strip= needs a value after the '='"},
      {{"convert", "a", "b", "--bogus=1"}, "unknown option '--bogus'"},
      {{"convert", "a", "b", "--option", "K"}, "--option needs KEY=VALUE, not 'K'"},
  };
  for (const auto& [line, message] : cases) {
    try {
      (void)kvhost::cli::parse_command_line(line);
      ADD_FAILURE() << message << ": parsed";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

}  // namespace
