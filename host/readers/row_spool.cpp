#include "host/readers/row_spool.h"

#include <climits>
#include <string>

#include "host/readers/input_error.h"

#include <fcntl.h>

#if defined(_WIN32)
#include <windows.h>

#include "host/os_services.h"
#else
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#endif

namespace kvhost {
namespace {

// A file with no name left that goes when it is closed, in the user's
// temporary folder: $TMPDIR (else /tmp), whose file system holds it (tmpfs
// keeps it in memory); on Windows GetTempPath's (TMP, TEMP). tmpfile()
// would ignore $TMPDIR, and on Windows wants the root of the drive.
std::FILE* anonymous_temporary_file() {
#if defined(_WIN32)
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"xdl", 0, name) == 0) return nullptr;
  HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return nullptr;
  }
  return file_from_handle(handle, _O_RDWR | _O_BINARY, "w+b");
#else
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/xdlhost-XXXXXX";
  const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  ::unlink(pattern.c_str());  // nameless at once: nothing is left, whatever ends the process
  std::FILE* file = fdopen(descriptor, "w+b");
  if (file == nullptr) ::close(descriptor);
  return file;
#endif
}

}  // namespace

RowSpool::RowSpool(std::string name) : ByteSource(std::move(name)), file_(anonymous_temporary_file()) {
  if (file_ == nullptr) {
#if defined(_WIN32)
    throw InputError("cannot create a temporary file");
#else
    throw InputError("cannot create a temporary file: " + std::generic_category().message(errno));
#endif
  }
}

RowSpool::~RowSpool() { std::fclose(file_); }

void RowSpool::append(const uint8_t* bytes, size_t count) {
  // std::fseek takes a long, 32 bits on Windows: stay within what it reaches.
  static_assert(max_spool_bytes <= static_cast<uint64_t>(LONG_MAX));
  if (size_ + count > max_spool_bytes) {
    throw InputError("more than " + std::to_string(max_spool_bytes >> 20) +
                     " MiB to hold in a temporary file, the most xdlhost takes (a pipe or device: give it as a file)");
  }
  if (std::fwrite(bytes, 1, count, file_) != count) {
    throw InputError("writing the temporary file failed (disk full?)");
  }
  size_ += count;
}

bool RowSpool::read_at(uint64_t offset, void* into, size_t count) {
  if (offset > size_ || count > size_ - offset) return false;
  if (writing_) {
    if (std::fflush(file_) != 0) return false;
    writing_ = false;
  }
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(into, 1, count, file_) == count;
}

}  // namespace kvhost
