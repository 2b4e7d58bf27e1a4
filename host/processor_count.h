// How many processors this process may run on: the affinity mask it was
// started with (taskset, cgroups' cpusets, a scheduler's allocation, Windows
// start /affinity), not the number the machine has.
#pragma once

namespace kvhost {

// At least 1; the machine's count when the mask cannot be read.
unsigned available_processors() noexcept;

}  // namespace kvhost
