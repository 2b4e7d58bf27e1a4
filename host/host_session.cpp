#include "host/host_session.h"

namespace kvhost {

HostSession::HostSession(Plugin& plugin, HMODULE host_module) : plugin_(plugin) {
  XDLINFO info{};
  info.error_proc = error_procedure();
  info.host_module = host_module;
  const char* filter = plugin_.exports().get_ext(&info);
  filter_ = filter == nullptr ? "" : filter;
  capabilities_ = info.capabilities;
  const char* version = plugin_.exports().get_ver();
  version_ = version == nullptr ? "" : version;
}

XDLJOB HostSession::begin(OutputFile& output, const std::vector<uint8_t>& bitmap_info,
                          const OptionBlock& options, std::vector<PluginReport>& reports) {
  std::lock_guard guard(begin_lock_);
  start_collecting_reports();
  int32_t out_word = 0;
  // The plug-in takes the option block as an opaque pointer and hands it
  // back, unchanged and only read, to TavXOptBlkGet.
  XDLJOB job = plugin_.exports().begin_write(&output, output_procs(), output.name().c_str(),
                                             reinterpret_cast<const BITMAPINFOHEADER*>(bitmap_info.data()),
                                             const_cast<OptionBlock*>(&options), &out_word);
  reports = take_reports();
  return job;
}

}  // namespace kvhost
