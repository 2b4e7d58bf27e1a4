#include "host/plugin_loader.h"

#include "host/os_services.h"
#include "platform/win_services.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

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

// Why the system's loader refused the library, in its own words: right
// after the failed load, before anything else can replace the reason.
std::string load_failure_reason([[maybe_unused]] const std::filesystem::path& path) {
#if defined(_WIN32)
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length == 0 ? std::string() : text_from_wide(text);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(code);
  // Some texts have a place for the file's name ("Bad EXE format for %1").
  if (const size_t at = reason.find("%1"); at != std::string::npos) reason.replace(at, 2, text_from_path(path));
  return reason;
#else
  // The stand-in's LoadLibraryA is dlopen; when dlopen succeeded and the
  // library's DllMain refused, there is no dlerror() text.
  const char* text = dlerror();
  return text != nullptr ? text : "its initialisation (DllMain) refused to attach";
#endif
}

}  // namespace

Plugin::Plugin(const std::filesystem::path& path) : path_(path) {
#if defined(_WIN32)
  module_ = LoadLibraryW(path.c_str());  // any name, not only the code page's
#else
  module_ = LoadLibraryA(path.c_str());
#endif
  if (module_ == nullptr) {
    const std::string reason = load_failure_reason(path);
    std::error_code ignored;
    const bool present = std::filesystem::exists(path, ignored);
    throw PluginError(text_from_path(path) + (present ? ": the plug-in library cannot be loaded: " + reason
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
