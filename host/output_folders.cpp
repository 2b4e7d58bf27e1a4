/*
 * Builds a chain of folders one level at a time below a base and stops at the first level that is
 * a link or not a folder. The result is text: empty on success, otherwise the path concerned and
 * the reason. On Windows the walk goes by full path and inspects each level's attributes;
 * elsewhere it holds the current folder open and makes and opens the next level relative to it.
 */
#include "host/output_folders.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/os_services.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kvhost {
namespace {

namespace fs = std::filesystem;

std::string problem(const fs::path& where, const std::string& what) { return text_from_path(where) + ": " + what; }

}  // namespace

// False also covers a path that is missing or cannot be examined, so it does not prove that
// anything is there.
bool is_link(const fs::path& path) noexcept {
#if defined(_WIN32)
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
#endif
}

#if defined(_WIN32)
std::string make_folders_beneath(const fs::path& base, const fs::path& relative) {
  fs::path folder = base;
  for (const fs::path& part : relative) {
    folder /= part;
    // ERROR_ALREADY_EXISTS comes up for a plain file of that name too, which is why the attributes
    // are checked even after this passes.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return problem(folder, "cannot create the folder: " +
                                 std::error_code(static_cast<int>(GetLastError()), std::system_category()).message());
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return problem(folder, "is in the way of the output folder and not a folder");
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return problem(folder, "is a link inside the output folder; it is not followed");
    }
  }
  return {};
}
#else
// Each level is opened relative to the one above with O_NOFOLLOW, so that
// a link swapped in for a folder already checked cannot redirect the rest
// of the walk.
std::string make_folders_beneath(const fs::path& base, const fs::path& relative) {
  // O_NOFOLLOW is left out here on purpose of the contract: a base that is itself a link is
  // followed, unlike the levels below it.
  int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return problem(base, std::string("cannot open the output folder: ") + std::strerror(errno));
  fs::path where = base;
  std::string failure;
  for (const fs::path& part : relative) {
    where /= part;
    if (::mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) {
      failure = problem(where, std::string("cannot create the folder: ") + std::strerror(errno));
      break;
    }
    const int next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // The level is already refused at this point; looking at the entry itself only decides which
      // message is given.
      struct stat status {};
      const bool link = ::fstatat(folder, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
      failure = problem(where, link ? "is a symbolic link inside the output folder; it is not followed"
                                    : std::string("cannot be used as a folder: ") + std::strerror(errno));
      break;
    }
    ::close(folder);
    // The parent is closed before its child takes over, so one descriptor is held between rounds
    // and the single close after the loop serves a break as well.
    folder = next;
  }
  ::close(folder);
  return failure;
}
#endif

}  // namespace kvhost
