/*
 * Asks the operating system for the device and file number behind a path or a standard stream, so
 * that equal pairs stand for one file. inherited_descriptor builds on both lookups: it first reads
 * a descriptor number out of the path's spelling, and only then compares the path's identity with
 * that of redirected standard output. Nothing is remembered between calls, and a failed lookup
 * comes back as an empty optional.
 */
#include "host/file_identity.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>
#endif

namespace kvhost {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) noexcept {
#if defined(_WIN32)
  // The C runtime's st_ino is always 0 on Windows: ask for the file index.
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // CreateFileW reports failure with this value, not with null.
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL known = GetFileInformationByHandle(handle, &info);
  // Closed before the result is looked at, so both ways out release the handle.
  CloseHandle(handle);
  if (!known) return std::nullopt;
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 2
  // give 4294967298.
  return FileIdentity{info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
#else
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
#endif
}

std::optional<FileIdentity> standard_stream_identity(int stream) noexcept {
#if defined(_WIN32)
  // Any number but 0 means standard output here. The handle belongs to the process, so it is not
  // closed.
  HANDLE handle = GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
#else
  struct stat status {};
  if (::fstat(stream, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
#endif
}

#if !defined(_WIN32)
namespace {

// N of a name that is prefix followed by a decimal N alone.
std::optional<int> descriptor_after(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  int descriptor = -1;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data() + prefix.size(), end, descriptor);
  // The whole rest must be a number that fits an int: "3x" stops early, "99999999999" is out of
  // range, and "-1" parses but is negative.
  if (error != std::errc() || stop != end || descriptor < 0) return std::nullopt;
  return descriptor;
}

std::optional<int> descriptor_named(const std::string& name) {
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    std::string("/proc/thread-self/fd/"),
                                    "/proc/" + std::to_string(getpid()) + "/fd/"}) {
    if (const auto descriptor = descriptor_after(name, folder)) return descriptor;
  }
  return std::nullopt;
}

}  // namespace
#endif

std::optional<int> inherited_descriptor(const std::filesystem::path& path) noexcept {
  try {
#if !defined(_WIN32)
    // Normalising works on the text alone and follows no links: "/dev/./fd//3" becomes
    // "/dev/fd/3".
    if (const auto descriptor = descriptor_named(path.lexically_normal().string())) return descriptor;
#endif
    const std::optional<FileIdentity> redirected = standard_stream_identity(1);
    // Two empty optionals compare equal, so without the first test a path that names no file would
    // match a standard output that is a terminal.
    if (redirected && redirected == file_identity(path)) return 1;
  } catch (...) {
    // Out of memory for a name: it is taken as an ordinary path then.
  }
  return std::nullopt;
}

}  // namespace kvhost
