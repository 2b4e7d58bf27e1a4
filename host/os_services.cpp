#include "host/os_services.h"

#include <csignal>

#include "host/cancellation.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kvhost {
namespace {

void on_interrupt(int signal_number) {
  request_cancel();
  std::signal(signal_number, SIG_DFL);
}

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

void install_interrupt_handler() { std::signal(SIGINT, on_interrupt); }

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
