// The temporary outputs that exist right now, kept where a signal handler
// can reach them: when a second interrupt ends the process at once, it
// removes them first, so that no half-written file outlives its job.
#pragma once

#include <cstddef>

namespace kvhost {

// A slot number for unregister_temporary_path, or -1 when every slot is taken
// (the file is then only removed by its job).
int register_temporary_path(const char* path) noexcept;
void unregister_temporary_path(int slot) noexcept;

// Removes every registered file. Safe in a signal handler (POSIX) and in a
// console control handler (Windows).
void remove_registered_temporaries() noexcept;

// How many are registered: the Windows close handler waits for jobs to end.
size_t registered_temporary_count() noexcept;

}  // namespace kvhost
