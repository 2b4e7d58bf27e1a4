// Loads a plug-in library and finds its six exported procedures.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "include/xdl_host.h"

namespace kvhost {

class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PluginExports {
  KVXDLGETEXTPROC get_ext = nullptr;
  KVXDLBEGINWRITEPROC begin_write = nullptr;
  KVXDLWRITEBLOCKPROC write_block = nullptr;
  KVXDLENDWRITEPROC end_write = nullptr;
  KVXDLGETVERPROC get_ver = nullptr;
  WEPPROC wep = nullptr;
};

class Plugin {
 public:
  // Throws PluginError when the library cannot be loaded (its DllMain may
  // have refused) or lacks one of the exports.
  explicit Plugin(const std::filesystem::path& path);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const PluginExports& exports() const { return exports_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  HMODULE module_ = nullptr;
  PluginExports exports_;
};

}  // namespace kvhost
