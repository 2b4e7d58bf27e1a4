// Preloaded into xdlhost: reports on standard error the mode each temporary
// output is created with, a moment the host's own result cannot show (it
// sets the final permissions right after). xdlhost calls open() itself (on
// 64-bit glibc that is also the large-file one), so only open() is wrapped.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if ((flags & O_CREAT) != 0 && std::strstr(path, ".xdlhost-") != nullptr) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "probe: temporary created with mode %03o\n",
                                     static_cast<unsigned>(mode));
    if (length > 0) (void)!write(2, line, static_cast<size_t>(length));
  }
  using OpenProc = int (*)(const char*, int, ...);
  static OpenProc const real_open = reinterpret_cast<OpenProc>(dlsym(RTLD_NEXT, "open"));
  return real_open(path, flags, mode);
}
