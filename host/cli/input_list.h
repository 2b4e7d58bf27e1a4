// --files-from: batch inputs named in a file or on standard input, one a
// line, or separated by NUL bytes (-0, as find -print0 writes them) for
// names that hold new lines.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvhost::cli {

// A list that cannot be read, or is not text xdlhost can take.
class InputListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lines end at '\n', a '\r' before it dropped (lists written on Windows);
// a UTF-8 byte order mark at the start is dropped; empty entries are
// skipped. UTF-16 (PowerShell 5's redirection) is refused with a word on
// how to save the list instead.
std::vector<std::string> split_input_list(std::string_view text, bool nul_separated);

// From a file, or standard input for "-". Throws InputListError.
std::vector<std::string> read_input_list(const std::string& source, bool nul_separated);

}  // namespace kvhost::cli
