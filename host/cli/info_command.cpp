// xdlhost info: what the plug-in says about itself.
#include <cstdio>

#include "host/cli/command_setup.h"
#include "host/cli/commands.h"
#include "host/os_services.h"

namespace kvhost::cli {

// The answers come from a live session, so a plug-in that cannot be loaded ends the command with
// exit_plugin, the reason already printed by open_session_or_report.
int run_info(const CommandLine& line) {
  std::optional<Session> session = open_session_or_report(line);
  if (!session) return exit_plugin;
  // Room for 0x, the eight hex digits a 32-bit value can need, and the ending NUL.
  char capabilities[16];
  std::snprintf(capabilities, sizeof capabilities, "0x%02X", session->host->capabilities());
  write_text(stdout, "plug-in:      " + text_from_path(session->plugin->path()) + "\n" +
                         "filter:       " + session->host->filter() + "\n" +
                         "version:      " + session->host->version() + "\n" +
                         "capabilities: " + capabilities + "\n");
  return exit_ok;
}

}  // namespace kvhost::cli
