#include "host/plugin_loader.h"

#include "host/os_services.h"
#include "platform/win_services.h"

namespace kvhost {
namespace {

// The one place that knows how an export is found: the Windows library
// exports by ordinal (its names are not part of its contract there), the
// native build by name.
template <class Procedure>
Procedure find_export(HMODULE module, [[maybe_unused]] const char* name, [[maybe_unused]] int ordinal) {
#if defined(_WIN32)
  return find_procedure<Procedure>(module, MAKEINTRESOURCEA(ordinal));
#else
  return find_procedure<Procedure>(module, name);
#endif
}

template <class Procedure>
void require(HMODULE module, const char* name, int ordinal, Procedure& slot,
             const std::filesystem::path& path) {
  slot = find_export<Procedure>(module, name, ordinal);
  if (slot == nullptr) {
    throw PluginError(text_from_path(path) + ": not a KVXDL plug-in (no " + name + ", ordinal " +
                      std::to_string(ordinal) + ")");
  }
}

}  // namespace

Plugin::Plugin(const std::filesystem::path& path) : path_(path) {
#if defined(_WIN32)
  module_ = LoadLibraryW(path.c_str());  // any name, not only the code page's
#else
  module_ = LoadLibraryA(path.c_str());
#endif
  if (module_ == nullptr) {
    std::error_code ignored;
    const bool present = std::filesystem::exists(path, ignored);
    throw PluginError(text_from_path(path) + (present ? ": the plug-in library cannot be loaded"
                                               : ": no such plug-in library"));
  }
  try {
    require(module_, "KVXDLget_ext", xdl_ordinal_get_ext, exports_.get_ext, path);
    require(module_, "KVXDLbegin_write", xdl_ordinal_begin_write, exports_.begin_write, path);
    require(module_, "KVXDLwrite_block", xdl_ordinal_write_block, exports_.write_block, path);
    require(module_, "KVXDLend_write", xdl_ordinal_end_write, exports_.end_write, path);
    require(module_, "KVXDLget_ver", xdl_ordinal_get_ver, exports_.get_ver, path);
    require(module_, "WEP", xdl_ordinal_wep, exports_.wep, path);
  } catch (...) {
    FreeLibrary(module_);
    throw;
  }
}

Plugin::~Plugin() { FreeLibrary(module_); }

}  // namespace kvhost
