// xdlhost convert IN OUT: one image, one JPEG.
#include <optional>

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

  OutputFile output = line.output == "-" ? OutputFile::to_standard_output()
                                         : OutputFile::to_path(path_from_text(line.output));
  output.set_synced(!line.no_sync);
  ProgressBar bar(show_progress(line), 1);
  JobSettings settings = job_settings(line);
  settings.progress.on_report = [&bar](int32_t percent) { bar.update(0, percent); };

  install_interrupt_handler();
  const JobResult result = convert_file(*session->host, input, output, line.options, settings);
  bar.finish();
  if (result.outcome != Outcome::ok) {
    print_error(result.message);
    return exit_status(result.outcome);
  }
  for (const auto& note : note_lines(line, input, result)) print_error(note);
  if (show_summary(line)) std::fprintf(stderr, "%s\n", summary(line, input, output.name(), result).c_str());
  return exit_ok;
}

}  // namespace kvhost::cli
