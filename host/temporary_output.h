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
// permission bits are given to it, and its owner and group where the user
// may give them (root; a group the user is in). On failure file is null and
// error set.
TemporaryOutput create_temporary_beside(const std::filesystem::path& destination, std::error_code& error);

// Whether an existing file may be written: one the user made read-only is
// not replaced either, just as it would not be overwritten.
std::error_code check_writable(const std::filesystem::path& existing);

// Writes what the system holds of an open file out to the disk (fsync;
// FlushFileBuffers on Windows), after the stdio buffer has been flushed. A
// rename is only as durable as the file it moves: without this a power cut
// soon after it may leave the new name on an empty file (ext4, XFS, btrfs).
std::error_code sync_to_disk(std::FILE* file) noexcept;

enum class Publication { done, destination_taken, failed };

// Durable: the move itself is on the disk when these return (the folder is
// synced; MOVEFILE_WRITE_THROUGH on Windows). A folder the file system
// cannot sync is left at that.

// Moves the finished temporary to a destination that did not exist:
// destination_taken if something has appeared there meanwhile (checked
// atomically where the file system allows), which is then left as it is.
Publication publish_as_new(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                           bool durable, std::error_code& error);

// Moves the finished temporary over the destination in one step.
Publication publish_replacing(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                              bool durable, std::error_code& error);

}  // namespace kvhost
