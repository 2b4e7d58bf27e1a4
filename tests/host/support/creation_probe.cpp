// Preloaded into xdlhost: reports on standard error the mode each temporary
// output is created with, a moment the host's own result cannot show (it
// sets the final permissions right after).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

using OpenProc = int (*)(const char*, int, ...);

int open_through(const char* real_name, const char* path, int flags, mode_t mode) {
  static OpenProc const real_open = reinterpret_cast<OpenProc>(dlsym(RTLD_NEXT, "open"));
  static OpenProc const real_open64 = reinterpret_cast<OpenProc>(dlsym(RTLD_NEXT, "open64"));
  if ((flags & O_CREAT) != 0 && std::strstr(path, ".xdlhost-") != nullptr) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "probe: temporary created with mode %03o\n",
                                     static_cast<unsigned>(mode));
    if (length > 0) (void)!write(2, line, static_cast<size_t>(length));
  }
  const OpenProc real = std::strcmp(real_name, "open") == 0 ? real_open : real_open64;
  return real(path, flags, mode);
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_through("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_through("open64", path, flags, mode);
}
