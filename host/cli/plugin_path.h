// Where xdlhost finds the plug-in when no --plugin is given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kvhost::cli {

inline constexpr const char* plugin_environment_variable = "XDLHOST_PLUGIN";

// --plugin if given, else $XDLHOST_PLUGIN if set, else the plug-in beside
// the executable (the same folder, ../plugin/ as in the build tree, or
// where the installed layout puts it).
// Throws PluginError when none of the default places holds one.
std::filesystem::path find_plugin(const std::optional<std::string>& explicit_path);

}  // namespace kvhost::cli
