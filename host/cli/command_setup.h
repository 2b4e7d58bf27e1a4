// What the commands share: the plug-in session, the job settings from the
// command line, and how much to tell the user.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/host_session.h"
#include "host/job_runner.h"
#include "host/plugin_loader.h"

namespace kvhost::cli {

// Test hook: the progress procedure answers "cancel" at this call (1 = the
// first) as though Ctrl-C had been pressed just then.
inline constexpr const char* cancel_hook_variable = "XDLHOST_CANCEL_AT_PROGRESS";

struct Session {
  std::unique_ptr<Plugin> plugin;
  std::unique_ptr<HostSession> host;
};

// Loads the plug-in and registers this program, which exports
// TavXOptBlkGet, as its host. On failure prints why and returns nothing.
std::optional<Session> open_session_or_report(const CommandLine& line);

JobSettings job_settings(const CommandLine& line);

// The bar only on a terminal; the summary there too, or with --verbose.
bool show_progress(const CommandLine& line);
bool show_summary(const CommandLine& line);

// "IN -> OUT: 640x480 24-bit, 51234 bytes, precise": the last word names the
// arithmetic the quality text asked for.
std::string summary(const CommandLine& line, const std::string& input, const std::string& output,
                    const JobResult& result);

void print_error(const std::string& message);

// What a finished job has to tell about its input ("IN: dropped alpha
// channel"), one line each; nothing with --quiet.
std::vector<std::string> note_lines(const CommandLine& line, const std::string& input, const JobResult& result);

// JPEG bytes on a terminal are of no use to anyone: convert refuses them.
bool output_is_terminal(const CommandLine& line);

}  // namespace kvhost::cli
