#include "host/os_services.h"

#include <csignal>

#include "host/cancellation.h"
#include "host/outcome.h"
#include "host/temporary_registry.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <iterator>
#else
#include <unistd.h>
#endif

namespace kvhost {
namespace {

#if defined(_WIN32)

// Runs on a thread of its own, not as a signal: it may wait.
BOOL WINAPI on_console_event(DWORD event) {
  if (cancel_requested()) {
    remove_registered_temporaries();
    _exit(exit_cancelled);
  }
  request_cancel();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: let the jobs stop and clean up.
    for (int waited = 0; waited < 40 && registered_temporary_count() > 0; ++waited) Sleep(100);
    remove_registered_temporaries();
  }
  return TRUE;
}

#else

void end_now(int signal_number) {
  // What the jobs could not clean up goes now.
  remove_registered_temporaries();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void on_cancel_signal(int signal_number) {
  if (!cancel_requested()) {
    request_cancel();
    return;
  }
  end_now(signal_number);  // the second one
}

// A signal someone chose to ignore (nohup, a script's background job) stays
// ignored.
void install_unless_ignored(int signal_number, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Writes and reads interrupted by the signal go on rather than fail.
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

#endif

}  // namespace

void set_binary_mode([[maybe_unused]] std::FILE* stream) noexcept {
#if defined(_WIN32)
  _setmode(_fileno(stream), _O_BINARY);
#endif
}

bool is_terminal(std::FILE* stream) noexcept {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

void write_text(std::FILE* stream, const std::string& text) {
#if defined(_WIN32)
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode) && !text.empty()) {
    std::fflush(stream);  // what went through the stream before comes first
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    DWORD written = 0;
    if (WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) return;
  }
#endif
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void install_interrupt_handler() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) install_unless_ignored(signal_number, on_cancel_signal);
  // Others whose default would end the process with the temporaries left.
  for (int signal_number : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) install_unless_ignored(signal_number, end_now);
  // A closed pipe or the file size limit: the write fails instead, and the
  // job cleans up after itself as for any failed write.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::string file_name_key(const std::filesystem::path& path) {
#if defined(_WIN32)
  // NTFS and FAT compare names by their upper-case form.
  const std::wstring wide = path.lexically_normal().wstring();
  std::wstring upper(wide.size(), L'\0');
  const int length = static_cast<int>(wide.size());
  if (length > 0 && LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(), length) != length) {
    upper = wide;  // cannot happen for a valid string; fall back to the name as it is
  }
  return std::string(reinterpret_cast<const char*>(upper.data()), upper.size() * sizeof(wchar_t));
#else
  return path.lexically_normal().string();
#endif
}

#if defined(_WIN32)

std::string text_from_wide(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.pop_back();  // the terminator
  return utf8;
}

std::filesystem::path path_from_text(const std::string& name) {
  if (name.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  return std::filesystem::path(wide);
}

std::string text_from_path(const std::filesystem::path& path) { return text_from_wide(path.c_str()); }

bool is_windows_device(const std::filesystem::path& path) noexcept {
  const std::wstring& name = path.native();
  // \\.\ names a device directly; opening it to ask could connect a pipe.
  if (name.size() > 4 && (name[0] == L'\\' || name[0] == L'/') && (name[1] == L'\\' || name[1] == L'/') &&
      name[2] == L'.' && (name[3] == L'\\' || name[3] == L'/')) {
    return true;
  }
  HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

std::FILE* file_from_handle(void* handle, int flags, const char* mode) noexcept {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, mode);
  if (file == nullptr) _close(descriptor);  // closes the handle too
  return file;
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) noexcept {
  wchar_t wide_mode[8] = {};
  for (size_t i = 0; i + 1 < std::size(wide_mode) && mode[i] != '\0'; ++i) wide_mode[i] = static_cast<wchar_t>(mode[i]);
  return _wfopen(path.c_str(), wide_mode);
}

#else

std::filesystem::path path_from_text(const std::string& name) { return std::filesystem::path(name); }

std::string text_from_path(const std::filesystem::path& path) { return path.string(); }

bool is_windows_device(const std::filesystem::path& /*path*/) noexcept { return false; }

std::FILE* open_file(const std::filesystem::path& path, const char* mode) noexcept {
  return std::fopen(path.c_str(), mode);
}

#endif

std::filesystem::path executable_path() {
#if defined(_WIN32)
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::filesystem::path(buffer);
#else
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
#endif
}

}  // namespace kvhost
