/*
 * Asks the system how wide the terminal on standard error is, then tries COLUMNS, then settles for
 * 80.
 */
#include "host/cli/terminal_width.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kvhost::cli {

int terminal_columns() noexcept {
#if defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
    // Both edges lie inside the window: 0 to 79 makes 80.
    return info.srWindow.Right - info.srWindow.Left + 1;
  }
#else
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
    const int value = std::atoi(columns);
    // atoi gives 0 for text that is no number, which falls through to 80.
    if (value > 0) return value;
  }
  return 80;
}

}  // namespace kvhost::cli
