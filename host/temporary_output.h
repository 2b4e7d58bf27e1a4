// A file written beside its destination under a name of its own, which
// takes the destination's place only once it is complete: whatever stops a
// job half-way, the destination is either what it was or the whole result.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kvhost {

struct TemporaryOutput {
  std::FILE* file = nullptr;  // open for writing, binary
  std::filesystem::path path;
};

// Creates a new file exclusively (never one that exists) in destination's
// folder, named "<name>.xdlhost-<random>.part". An existing destination's
// permission bits are given to it. On failure file is null and error set.
TemporaryOutput create_temporary_beside(const std::filesystem::path& destination, std::error_code& error);

// Whether an existing file may be written: one the user made read-only is
// not replaced either, just as it would not be overwritten.
std::error_code check_writable(const std::filesystem::path& existing);

enum class Publication { done, destination_taken, failed };

// Moves the finished temporary to a destination that did not exist:
// destination_taken if something has appeared there meanwhile (checked
// atomically where the file system allows), which is then left as it is.
Publication publish_as_new(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                           std::error_code& error);

// Moves the finished temporary over the destination in one step.
Publication publish_replacing(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                              std::error_code& error);

}  // namespace kvhost
