// xdlhost: converts images to JPEG through the KVJFWRIT plug-in.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/cli/command_setup.h"
#include "host/cli/commands.h"
#include "host/os_services.h"
#include "host/outcome.h"

namespace {

int run(const std::vector<std::string>& arguments) {
  using namespace kvhost::cli;
  CommandLine line;
  if (arguments.empty()) {
    // As most tools do when run with nothing to do: how to use it, as an error.
    std::fputs(usage_text().c_str(), stderr);
    return kvhost::exit_usage;
  }
  try {
    line = parse_command_line(arguments);
  } catch (const UsageError& error) {
    print_error(error.what());
    std::fprintf(stderr, "try 'xdlhost --help'\n");
    return kvhost::exit_usage;
  }
  if (!line.quiet) {
    for (const auto& warning : line.warnings) print_error("warning: " + warning);
  }
  switch (line.command) {
    case Command::help: std::fputs(usage_text(line.help_topic).c_str(), stdout); return kvhost::exit_ok;
    case Command::version: std::printf("xdlhost %s\n", XDLHOST_VERSION); return kvhost::exit_ok;
    case Command::option_table: std::fputs(option_table_listing().c_str(), stdout); return kvhost::exit_ok;
    case Command::convert: return run_convert(line);
    case Command::batch: return run_batch(line);
    case Command::info: return run_info(line);
  }
  return kvhost::exit_internal;
}

}  // namespace

namespace {

int run_reporting_exceptions(const std::vector<std::string>& arguments) {
  try {
    return run(arguments);
  } catch (const std::bad_alloc&) {
    kvhost::cli::print_error("out of memory");
  } catch (const std::exception& error) {
    kvhost::cli::print_error(error.what());
  }
  return kvhost::exit_internal;
}

}  // namespace

#if defined(_WIN32)
// The arguments as Windows holds them, in UTF-16: in the code page's narrow
// form a name outside that code page would be lost.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(kvhost::text_from_wide(argv[i]));
  return run_reporting_exceptions(arguments);
}
#else
int main(int argc, char** argv) { return run_reporting_exceptions(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
