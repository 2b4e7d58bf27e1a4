// Wildcards in batch inputs. A POSIX shell expands `*.bmp` before xdlhost
// starts; cmd.exe and PowerShell hand it over as typed, so on Windows xdlhost
// expands it itself.
#pragma once

#include <string>
#include <vector>

namespace kvhost::cli {

// On Windows each input whose last part holds * or ? and names no file as it
// is becomes the files it matches, in name order, with the folder as typed
// (one that matches nothing stays as typed, and then is reported missing).
// Elsewhere the inputs as they are.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& inputs);

}  // namespace kvhost::cli
