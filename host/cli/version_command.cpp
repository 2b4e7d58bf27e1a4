// xdlhost --version: this program's version, the plug-in's as it answers
// KVXDLget_ver, and each image library's, one per line.
#include <string>

#include "host/cli/commands.h"
#include "host/cli/plugin_path.h"
#include "host/os_services.h"
#include "host/outcome.h"
#include "host/plugin_loader.h"
#include "host/readers/library_versions.h"

namespace kvhost::cli {

int run_version(const CommandLine& line) {
  std::string text = std::string("xdlhost ") + XDLHOST_VERSION + "\n";
  // A plug-in that cannot be found or loaded is named with the reason, and
  // the versions still shown: --version is where one looks when it fails.
  try {
    const Plugin plugin(find_plugin(line.plugin));
    text += std::string("plug-in ") + plugin.exports().get_ver() + " (" + text_from_path(plugin.path()) + ")\n";
  } catch (const PluginError& failure) {
    text += std::string("plug-in: none loaded: ") + failure.what() + "\n";
  }
  for (const auto& [name, version] : image_library_versions()) text += name + " " + version + "\n";
  write_text(stdout, text);
  return exit_ok;
}

}  // namespace kvhost::cli
