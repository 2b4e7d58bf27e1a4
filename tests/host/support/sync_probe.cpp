// Preloaded into xdlhost: reports on standard error, in order, every file
// or folder it syncs (fsync, fdatasync) and every move it makes (rename,
// renameat2, link), so that a test can see the temporary output reach the
// disk before it takes its place, and the folder after. Each call is passed
// on to the C library unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

namespace {

template <typename Proc>
Proc real(const char* name) {
  return reinterpret_cast<Proc>(dlsym(RTLD_NEXT, name));
}

void report(const char* what, const char* first, const char* second) {
  char line[2 * PATH_MAX + 64];
  const int length = snprintf(line, sizeof line, "probe: %s %s%s%s\n", what, first, second ? " -> " : "",
                              second ? second : "");
  if (length > 0) (void)!write(2, line, static_cast<size_t>(length) < sizeof line ? size_t(length) : sizeof line);
}

void report_descriptor(const char* what, int descriptor) {
  char link[64], path[PATH_MAX] = {};
  snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  if (readlink(link, path, sizeof path - 1) < 0) snprintf(path, sizeof path, "(descriptor %d)", descriptor);
  report(what, path, nullptr);
}

}  // namespace

extern "C" int fsync(int descriptor) {
  report_descriptor("sync", descriptor);
  static auto const next = real<int (*)(int)>("fsync");
  return next(descriptor);
}

extern "C" int fdatasync(int descriptor) {
  report_descriptor("sync", descriptor);
  static auto const next = real<int (*)(int)>("fdatasync");
  return next(descriptor);
}

extern "C" int rename(const char* from, const char* to) {
  report("move", from, to);
  static auto const next = real<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
  report("move", from, to);
  static auto const next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return next(from_folder, from, to_folder, to, flags);
}

extern "C" int link(const char* from, const char* to) {
  report("move", from, to);
  static auto const next = real<int (*)(const char*, const char*)>("link");
  return next(from, to);
}
