// The few things the host needs from the operating system beyond standard
// C++: binary standard streams, terminal detection, the interrupt key and
// the executable's own path. Everything else is portable C++.
#pragma once

#include <cstdio>
#include <filesystem>

namespace kvhost {

// Standard input and output carry image bytes: no newline translation.
void set_binary_mode(std::FILE* stream) noexcept;

bool is_terminal(std::FILE* stream) noexcept;

// The first Ctrl-C requests cancellation (host/cancellation.h); a second one
// ends the process at once.
void install_interrupt_handler();

// Empty when it cannot be found.
std::filesystem::path executable_path();

}  // namespace kvhost
