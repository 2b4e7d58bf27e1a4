#include "host/cli/plugin_path.h"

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
  const std::vector<std::filesystem::path> candidates = {folder / plugin_file_name,
                                                         folder / ".." / "plugin" / plugin_file_name};
  std::string tried;
  for (const auto& candidate : candidates) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored)) return candidate.lexically_normal();
    tried += "\n  " + text_from_path(candidate.lexically_normal());
  }
  throw PluginError(std::string("no plug-in found; looked for") + tried + "\ngive --plugin PATH or set " +
                    plugin_environment_variable);
}

}  // namespace kvhost::cli
