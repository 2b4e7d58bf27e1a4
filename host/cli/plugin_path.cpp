#include "host/cli/plugin_path.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/os_services.h"
#include "host/plugin_loader.h"

namespace kvhost::cli {
namespace {

#if defined(_WIN32)
constexpr const char* plugin_file_name = "KVJFWRIT.KXF";
#else
constexpr const char* plugin_file_name = "libkvjfwrit.so";
#endif

// The installed plug-in relative to the installed xdlhost's folder
// (cmake/install.cmake), so that a moved prefix still finds it.
#ifndef XDLHOST_INSTALLED_PLUGIN
#error "XDLHOST_INSTALLED_PLUGIN: the plug-in's place relative to xdlhost, set by cmake/install.cmake"
#endif

}  // namespace

std::filesystem::path find_plugin(const std::optional<std::string>& explicit_path) {
  if (explicit_path) return path_from_text(*explicit_path);
  if (const char* variable = std::getenv(plugin_environment_variable); variable != nullptr && *variable != '\0') {
    return variable;
  }
  const std::filesystem::path executable = executable_path();
  if (executable.empty()) {
    throw PluginError(std::string("cannot tell where xdlhost lives; give --plugin PATH or set ") +
                      plugin_environment_variable);
  }
  const std::filesystem::path folder = executable.parent_path();
  // Beside it, as the build tree has it, and as installed.
  const std::vector<std::filesystem::path> candidates = {folder / plugin_file_name,
                                                         folder / ".." / "plugin" / plugin_file_name,
                                                         folder / XDLHOST_INSTALLED_PLUGIN};
  std::string tried;
  std::vector<std::filesystem::path> seen;  // on Windows the installed place is the first one
  for (const auto& candidate : candidates) {
    const std::filesystem::path normal = candidate.lexically_normal();
    if (std::find(seen.begin(), seen.end(), normal) != seen.end()) continue;
    seen.push_back(normal);
    std::error_code ignored;
    if (std::filesystem::is_regular_file(normal, ignored)) return normal;
    tried += "\n  " + text_from_path(normal);
  }
  throw PluginError(std::string("no plug-in found; looked for") + tried + "\ngive --plugin PATH or set " +
                    plugin_environment_variable);
}

}  // namespace kvhost::cli
