// JSON strings for the batch report. File names are bytes, not always
// UTF-8: a byte that is not part of valid UTF-8 is written as \udcXX (XX its
// value), the lone surrogate Python's "surrogateescape" uses, so that the
// text stays JSON and the exact name can be recovered
// (os.fsencode(json.loads(line)["input"])).
#pragma once

#include <string>
#include <string_view>

namespace kvhost::cli {

// The bytes as a quoted JSON string.
std::string json_string(std::string_view bytes);

}  // namespace kvhost::cli
