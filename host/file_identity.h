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

}  // namespace kvhost
