#include "host/temporary_output.h"

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <process.h>
#include <windows.h>

#include "host/os_services.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kvhost {
namespace {

namespace fs = std::filesystem;

// Room for the suffix within the usual 255-byte limit of a file name.
constexpr size_t max_stem_bytes = 200;
constexpr int max_name_attempts = 100;

uint64_t mixed(uint64_t x) {
  // splitmix64's finaliser: spreads a counter over all 64 bits.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Unique across the threads of this process and, through the process id and
// a random seed, across processes; a clash only costs another attempt.
std::string random_tag() {
  static const uint64_t seed = [] {
    std::random_device device;
    return uint64_t{device()} << 32 ^ device();
  }();
  static std::atomic<uint64_t> counter{0};
#if defined(_WIN32)
  const auto process = static_cast<uint64_t>(_getpid());
#else
  const auto process = static_cast<uint64_t>(getpid());
#endif
  const uint64_t value = mixed(seed ^ (process << 40) ^ counter++);
  static constexpr char digits[] = "0123456789abcdef";
  std::string tag(12, '0');
  for (size_t i = 0; i < tag.size(); ++i) tag[i] = digits[(value >> (4 * i)) & 15];
  return tag;
}

fs::path temporary_name(const fs::path& destination) {
  fs::path::string_type stem = destination.filename().native();
  if (stem.size() > max_stem_bytes) stem.resize(max_stem_bytes);
  fs::path name(stem);
  name += ".xdlhost-" + random_tag() + ".part";
  return destination.parent_path() / name;
}

std::error_code last_error() {
#if defined(_WIN32)
  return {static_cast<int>(GetLastError()), std::system_category()};
#else
  return {errno, std::generic_category()};
#endif
}

#if !defined(_WIN32)
// An existing destination's permission bits from the start, so that a
// private file is never readable by others while it is written; 0666 less
// the umask for a new one, as any new file.
mode_t creation_mode(const fs::path& destination) {
  struct stat status {};
  if (::stat(destination.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return status.st_mode & 0777;
  return 0666;
}
#endif

// Opens a name that must not exist yet; null when it does or cannot be made.
std::FILE* open_exclusively(const fs::path& path, [[maybe_unused]] const fs::path& destination, bool& name_taken) {
  name_taken = false;
#if defined(_WIN32)
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    name_taken = GetLastError() == ERROR_FILE_EXISTS;
    return nullptr;
  }
  return file_from_handle(handle, _O_WRONLY | _O_BINARY, "wb");
#else
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode(destination));
  if (descriptor < 0) {
    name_taken = errno == EEXIST;
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) ::close(descriptor);
  return file;
#endif
}

// A replaced file keeps its permissions exactly, bits the umask took from
// the creation mode included, and its owner and group as far as the user
// may give them: all of them as root, else the group alone if the user is
// in it; otherwise they are the user's, as for any new file. Owner first:
// a change of owner clears the set-user and set-group bits. (Windows has no
// mode bits to copy; a new file takes its folder's access rules.)
void copy_permissions([[maybe_unused]] std::FILE* file, [[maybe_unused]] const fs::path& from) {
#if !defined(_WIN32)
  struct stat status {};
  if (::stat(from.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    const int descriptor = fileno(file);
    if (fchown(descriptor, status.st_uid, status.st_gid) != 0) {
      (void)!fchown(descriptor, static_cast<uid_t>(-1), status.st_gid);
    }
    fchmod(descriptor, status.st_mode & 07777);
  }
#endif
}

#if !defined(_WIN32)
// Makes a rename in the folder of path durable. Some file systems cannot
// sync a folder (EINVAL); the rename is then as durable as they make it.
void sync_folder_of(const fs::path& path) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  (void)::fsync(descriptor);
  ::close(descriptor);
}
#endif

}  // namespace

TemporaryOutput create_temporary_beside(const fs::path& destination, std::error_code& error) {
  error.clear();
  for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
    fs::path path = temporary_name(destination);
    bool name_taken = false;
    errno = 0;
    std::FILE* file = open_exclusively(path, destination, name_taken);
    if (file != nullptr) {
      copy_permissions(file, destination);
      return {file, std::move(path)};
    }
    if (!name_taken) {
      error = last_error();
      if (!error) error = std::make_error_code(std::errc::io_error);
      return {};
    }
  }
  error = std::make_error_code(std::errc::file_exists);
  return {};
}

std::error_code check_writable(const fs::path& existing) {
#if defined(_WIN32)
  const DWORD attributes = GetFileAttributesW(existing.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return std::make_error_code(std::errc::permission_denied);
  }
#else
  if (::access(existing.c_str(), W_OK) != 0 && errno != ENOENT) return last_error();
#endif
  return {};
}

namespace {

// The move of publish_as_new, as far as the system's cache.
Publication publish_as_new_in_cache(const fs::path& temporary, const fs::path& destination,
                                    [[maybe_unused]] bool durable, std::error_code& error) {
  error.clear();
#if defined(_WIN32)
  // Without MOVEFILE_REPLACE_EXISTING the move fails if the name is taken;
  // with MOVEFILE_WRITE_THROUGH it returns once the move is on the disk.
  const DWORD flags = durable ? MOVEFILE_WRITE_THROUGH : 0;
  if (MoveFileExW(temporary.c_str(), destination.c_str(), flags)) return Publication::done;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return Publication::destination_taken;
  error = {static_cast<int>(code), std::system_category()};
  return Publication::failed;
#else
#if defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
    return Publication::done;
  }
  if (errno == EEXIST) return Publication::destination_taken;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    error = last_error();
    return Publication::failed;
  }
#endif
  // File systems without that flag (NFS): a hard link fails as surely on a
  // name that is taken.
  if (::link(temporary.c_str(), destination.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return Publication::done;
  }
  if (errno == EEXIST) return Publication::destination_taken;
  // Nor hard links (FAT): look, then move; a narrow window remains.
  std::error_code ignored;
  if (fs::exists(fs::symlink_status(destination, ignored))) return Publication::destination_taken;
  if (std::rename(temporary.c_str(), destination.c_str()) == 0) return Publication::done;
  error = last_error();
  return Publication::failed;
#endif
}

}  // namespace

std::error_code sync_to_disk(std::FILE* file) noexcept {
#if defined(_WIN32)
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) return last_error();
#else
  if (::fsync(fileno(file)) != 0) return last_error();
#endif
  return {};
}

Publication publish_as_new(const fs::path& temporary, const fs::path& destination, bool durable,
                           std::error_code& error) {
  const Publication published = publish_as_new_in_cache(temporary, destination, durable, error);
#if !defined(_WIN32)
  if (durable && published == Publication::done) sync_folder_of(destination);
#endif
  return published;
}

Publication publish_replacing(const fs::path& temporary, const fs::path& destination, bool durable,
                              std::error_code& error) {
  error.clear();
#if defined(_WIN32)
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  if (MoveFileExW(temporary.c_str(), destination.c_str(), flags)) return Publication::done;
#else
  if (std::rename(temporary.c_str(), destination.c_str()) == 0) {
    if (durable) sync_folder_of(destination);
    return Publication::done;
  }
#endif
  error = last_error();
  return Publication::failed;
}

}  // namespace kvhost
