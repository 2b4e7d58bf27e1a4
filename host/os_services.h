// The few things the host needs from the operating system beyond standard
// C++: binary standard streams, terminal detection, the interrupt key and
// the executable's own path. Everything else is portable C++.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace kvhost {

// Standard input and output carry image bytes: no newline translation.
void set_binary_mode(std::FILE* stream) noexcept;

bool is_terminal(std::FILE* stream) noexcept;

// Writes UTF-8 text (a message, the help) to stdout or stderr. On a Windows
// console it goes through WriteConsoleW in UTF-16, since the console would
// show UTF-8 bytes in its code page (437, 850, ...) and garble every name
// outside ASCII; to a file or a pipe, and elsewhere, the bytes go as they are.
void write_text(std::FILE* stream, const std::string& text);

// The first Ctrl-C, SIGTERM or SIGHUP (on Windows: any console control
// event) requests cancellation (host/cancellation.h); a second one, or
// SIGQUIT, SIGUSR1, SIGUSR2 or SIGALRM, removes the temporary outputs and
// ends the process at once. Signals already ignored stay so; SIGPIPE and
// SIGXFSZ are ignored, so that the write fails instead.
void install_interrupt_handler();

// The form of a path under which the file system tells names apart: as it
// is, or upper-cased where names ignore case (Windows).
std::string file_name_key(const std::filesystem::path& path);

// Empty when it cannot be found.
std::filesystem::path executable_path();

// Names inside xdlhost are UTF-8 text (on Windows the command line is taken
// in UTF-16 and turned into UTF-8): these make paths of them and back, so
// that any file name works, whatever the Windows code page. Elsewhere the
// bytes are the name.
std::filesystem::path path_from_text(const std::string& name);
std::string text_from_path(const std::filesystem::path& path);

// Whether an existing path is a Windows device (NUL, CON, COM1, a pipe under
// \\.\), which the file system reports as no file at all. Always false
// elsewhere, where std::filesystem tells devices and pipes apart itself.
bool is_windows_device(const std::filesystem::path& path) noexcept;

// std::fopen on a path (on Windows through the UTF-16 name).
std::FILE* open_file(const std::filesystem::path& path, const char* mode) noexcept;

#if defined(_WIN32)
std::string text_from_wide(const wchar_t* text);

// A stream on an open file HANDLE (given as void*, so that this header needs
// no windows.h), with _open_osfhandle's flags and _fdopen's mode. The stream
// owns the handle; on failure the handle is closed and the result is null.
std::FILE* file_from_handle(void* handle, int flags, const char* mode) noexcept;
#endif

}  // namespace kvhost
