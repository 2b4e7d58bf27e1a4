// A loaded plug-in registered with this host: its error procedure and the
// module that exports TavXOptBlkGet. Begins jobs one at a time, since the
// plug-in's KVXDLbegin_write calls share its option buffer.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/error_messages.h"
#include "host/file_procs.h"
#include "host/options.h"
#include "host/plugin_loader.h"

namespace kvhost {

class HostSession {
 public:
  // host_module: the module that exports TavXOptBlkGet (the executable).
  HostSession(Plugin& plugin, HMODULE host_module);

  const PluginExports& exports() const { return plugin_.exports(); }
  const std::string& filter() const { return filter_; }
  const std::string& version() const { return version_; }
  uint32_t capabilities() const { return capabilities_; }

  // KVXDLbegin_write with the reports the plug-in made while it ran.
  XDLJOB begin(OutputFile& output, const std::vector<uint8_t>& bitmap_info, const OptionBlock& options,
               std::vector<PluginReport>& reports);

 private:
  Plugin& plugin_;
  std::string filter_;
  std::string version_;
  uint32_t capabilities_ = 0;
  std::mutex begin_lock_;
};

}  // namespace kvhost
