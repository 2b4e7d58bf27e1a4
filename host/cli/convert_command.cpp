// xdlhost convert IN OUT: one image, one JPEG.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "host/cli/command_setup.h"
#include "host/cli/commands.h"
#include "host/cli/progress_bar.h"
#include "host/file_identity.h"
#include "host/os_services.h"

namespace kvhost::cli {
namespace {

// "-" is the file standard input or output is redirected to, if any.
std::optional<FileIdentity> operand_identity(const std::string& operand, int standard_stream) {
  if (operand == "-") return standard_stream_identity(standard_stream);
  return file_identity(path_from_text(operand));
}

// The extensions under which other programs take a file for JPEG.
bool has_jpeg_extension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "jpg" || extension == "jpeg" || extension == "jfif" || extension == "jpe";
}

// A file named as some other kind would be opened as that kind, and fail:
// said, but written all the same. Devices and pipes (/dev/full, NUL) have
// no kind to mistake.
bool misleading_output_name(const std::string& output) {
  if (output == "-" || has_jpeg_extension(output)) return false;
  const std::filesystem::path path = path_from_text(output);
  if (is_windows_device(path)) return false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

// Also through a link, another spelling of the name or a redirection: the
// file system's own identity of each, not the names, decides.
bool same_file(const std::string& input, const std::string& output) {
  const std::optional<FileIdentity> in = operand_identity(input, 0);
  return in && in == operand_identity(output, 1);
}

}  // namespace

int run_convert(const CommandLine& line) {
  const std::string& input = line.inputs.front();
  if (same_file(input, line.output)) {
    print_error((line.output == "-" ? "(standard output)" : line.output) + ": the output would overwrite the input");
    return exit_usage;
  }
  if (output_is_terminal(line)) {
    print_error("standard output is a terminal: redirect it, or name an output file");
    return exit_usage;
  }
  std::optional<Session> session = open_session_or_report(line);
  if (!session) return exit_plugin;
  if (!line.quiet && misleading_output_name(line.output)) {
    print_error("warning: " + line.output +
                ": the name does not end in .jpg, .jpeg, .jfif or .jpe, but the file will hold JPEG");
  }

  OutputFile output = line.output == "-" ? OutputFile::to_standard_output()
                                         : OutputFile::to_path(path_from_text(line.output));
  output.set_synced(!line.no_sync);
  ProgressBar bar(show_progress(line), 1);
  JobSettings settings = job_settings(line);
  settings.progress.on_report = [&bar](int32_t percent) { bar.update(0, percent); };

  install_interrupt_handler();
  const JobResult result = convert_file(*session->host, input, output, line.options, settings);
  bar.finish();
  if (!line.quiet) {
    for (const auto& warning : unasked_option_warnings(line.options)) print_error("warning: " + warning);
  }
  if (result.outcome != Outcome::ok) {
    print_error(result.message);
    return exit_status(result.outcome);
  }
  for (const auto& note : note_lines(line, input, result)) print_error(note);
  if (show_summary(line)) write_text(stderr, summary(line, input, output.name(), result) + "\n");
  return exit_ok;
}

}  // namespace kvhost::cli
