// xdlhost info: what the plug-in says about itself.
#include <cstdio>

#include "host/cli/command_setup.h"
#include "host/cli/commands.h"
#include "host/os_services.h"

namespace kvhost::cli {

// Opens the same session as a conversion does, so a plug-in that cannot be found is reported on
// standard error and ends in exit_plugin before anything reaches standard output.
int run_info(const CommandLine& line) {
  std::optional<Session> session = open_session_or_report(line);
  if (!session) return exit_plugin;
  std::printf("plug-in:      %s\n", text_from_path(session->plugin->path()).c_str());
  std::printf("filter:       %s\n", session->host->filter().c_str());
  std::printf("version:      %s\n", session->host->version().c_str());
  std::printf("capabilities: 0x%02X\n", session->host->capabilities());
  return exit_ok;
}

}  // namespace kvhost::cli
