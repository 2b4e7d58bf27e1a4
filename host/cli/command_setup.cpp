/*
 * Opens the plug-in session, turns the parsed command line into job settings and makes the texts
 * the commands show the user. The functions share no state; how much is shown follows from the
 * CommandLine and from whether stderr is a terminal.
 */
#include "host/cli/command_setup.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cli/plugin_path.h"
#include "host/os_services.h"

namespace kvhost::cli {

std::optional<Session> open_session_or_report(const CommandLine& line) {
  try {
    Session session;
    // The plug-in comes first: the host session is built on it and, as the later member of
    // Session, is destroyed before it. Both live on the heap, so returning the Session does not
    // move the Plugin.
    session.plugin = std::make_unique<Plugin>(find_plugin(line.plugin));
    // This executable exports TavXOptBlkGet (cli/option_export.cpp).
    session.host = std::make_unique<HostSession>(*session.plugin, GetModuleHandleA(nullptr));
    return session;
  } catch (const PluginError& failure) {
    // Only a PluginError becomes a message here; other exceptions go on to the caller.
    print_error(failure.what());
    return std::nullopt;
  }
}

JobSettings job_settings(const CommandLine& line) {
  JobSettings settings;
  settings.rows_per_block = line.rows_per_block;
  settings.reading.page = line.page;
  settings.reading.background = line.background;
  // Bare --strip turns this off; --strip=LIST leaves it on and names its kinds in
  // removed_metadata.
  settings.keep_metadata = !line.strip;
  settings.removed_metadata = line.strip_kinds;
  if (const char* hook = std::getenv(cancel_hook_variable); hook != nullptr) {
    int call = 0;
    const char* end = hook + std::strlen(hook);
    const auto [stop, error] = std::from_chars(hook, end, call);
    // The whole value must be a number above zero: '3' cancels at the third call, while '3x', '0'
    // and an empty value leave the hook off.
    if (error == std::errc() && stop == end && call > 0) settings.progress.cancel_at_call = call;
  }
  return settings;
}

bool show_progress(const CommandLine& line) { return !line.quiet && is_terminal(stderr); }

// --verbose wins over --quiet here: given both, the bar is off and the summary stays.
bool show_summary(const CommandLine& line) { return line.verbose || show_progress(line); }

std::string summary(const CommandLine& line, const std::string& input, const std::string& output,
                    const JobResult& result) {
  return input + " -> " + output + ": " + std::to_string(result.width) + "x" + std::to_string(result.height) +
         " " + result.bitmap_form + ", " + std::to_string(result.file_size) + " bytes, " + arithmetic_name(line);
}

void print_error(const std::string& message) {
  std::fprintf(stderr, "xdlhost: %s\n", message.c_str());
  std::fflush(stderr);
}

std::vector<std::string> note_lines(const CommandLine& line, const std::string& input, const JobResult& result) {
  std::vector<std::string> lines;
  if (line.quiet) return lines;
  for (const auto& note : result.notes) lines.push_back(input + ": " + note);
  return lines;
}

bool output_is_terminal(const CommandLine& line) {
  return line.command == Command::convert && line.output == "-" && is_terminal(stdout);
}

}  // namespace kvhost::cli
