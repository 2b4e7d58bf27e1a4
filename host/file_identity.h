// Which file a path names, as the file system tells files apart (device and
// file number), so that two paths (hard links, symbolic links, another
// spelling on a case-insensitive disk) can be recognised as one file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kvhost {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : file < other.file;
  }
};

// Follows symbolic links; nothing when the path names no file we can see.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) noexcept;

// The regular file standard input (0) or output (1) is redirected to, if it
// is one; nothing for a terminal, a pipe or a device.
std::optional<FileIdentity> standard_stream_identity(int stream) noexcept;

// The inherited descriptor an output path stands for: /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, or the very file standard output
// is redirected to. Written through that descriptor, what the shell wrote
// there before and after stays; opening the path anew would start at its
// beginning, and replacing the file would unlink it from under the shell.
std::optional<int> inherited_descriptor(const std::filesystem::path& path) noexcept;

}  // namespace kvhost
