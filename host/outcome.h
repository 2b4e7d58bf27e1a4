// How a conversion ended, and the exit status each ending maps to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvhost {

enum class Outcome {
  ok,
  usage_error,   // the command line is wrong
  input_error,   // the input cannot be read or is not an image we take
  output_error,  // the output cannot be created or written
  plugin_error,  // the plug-in cannot be loaded or failed
  cancelled,     // interrupted through the progress procedure
  internal_error,
};

// Documented in host/README.md; tests rely on the numbers.
inline constexpr int exit_ok = 0;
inline constexpr int exit_internal = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_input = 3;
inline constexpr int exit_output = 4;
inline constexpr int exit_plugin = 5;
inline constexpr int exit_cancelled = 130;  // what a shell reports for Ctrl-C

constexpr int exit_status(Outcome outcome) {
  switch (outcome) {
    case Outcome::ok: return exit_ok;
    case Outcome::usage_error: return exit_usage;
    case Outcome::input_error: return exit_input;
    case Outcome::output_error: return exit_output;
    case Outcome::plugin_error: return exit_plugin;
    case Outcome::cancelled: return exit_cancelled;
    case Outcome::internal_error: return exit_internal;
  }
  return exit_internal;
}

// Why a batch left a file alone without beginning its job.
enum class Skip {
  no,
  cancelled,   // a cancel came first
  up_to_date,  // --update: its output is not older than it
  clash,       // another input would be written to the same output
};

struct JobResult {
  Outcome outcome = Outcome::ok;
  std::string message;     // empty on success
  uint32_t file_size = 0;  // as the plug-in reported it at the end
  int32_t width = 0;
  int32_t height = 0;
  std::string bitmap_form = {};        // how the rows reached the plug-in, e.g. "1-bit grey"
  std::vector<std::string> notes = {}; // for the user: what was dropped, sizes decoders refuse
  Skip skipped = Skip::no;             // batch: never begun, and why
};

}  // namespace kvhost
