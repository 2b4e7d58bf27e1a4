// xdlhost batch -o DIR IN...: several conversions at once, one thread each.
// The plug-in is loaded once; its begin calls are serialised by the session,
// the blocks and ends of different jobs run in parallel.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "host/cancellation.h"
#include "host/cli/batch_tally.h"
#include "host/cli/command_setup.h"
#include "host/cli/commands.h"
#include "host/cli/progress_bar.h"
#include "host/cli/wildcards.h"
#include "host/file_identity.h"
#include "host/os_services.h"

namespace kvhost::cli {
namespace {

namespace fs = std::filesystem;

// DIR/<stem of IN>.jpg for each input; a usage error if two would collide
// (as the file system compares names: ignoring case on Windows).
std::vector<fs::path> plan_outputs(const CommandLine& line) {
  std::vector<fs::path> outputs;
  std::map<std::string, std::string> claimed;
  for (const auto& input : line.inputs) {
    fs::path output =
        (path_from_text(line.output_dir) / path_from_text(input).stem()).concat(".jpg").lexically_normal();
    auto [slot, fresh] = claimed.emplace(file_name_key(output), input);
    if (!fresh) {
      throw UsageError(slot->second + " and " + input + " would both be written to " + text_from_path(output));
    }
    outputs.push_back(std::move(output));
  }
  return outputs;
}

// A usage error if an output is one of the inputs, by any name (a link, or
// another spelling on a disk that ignores case): it would be overwritten.
void refuse_outputs_onto_inputs(const CommandLine& line, const std::vector<fs::path>& outputs) {
  std::map<FileIdentity, std::string> inputs;
  for (const auto& input : line.inputs) {
    if (const auto identity = file_identity(path_from_text(input))) inputs.emplace(*identity, input);
  }
  for (const auto& output : outputs) {
    const auto identity = file_identity(output);
    if (!identity) continue;
    if (auto found = inputs.find(*identity); found != inputs.end()) {
      throw UsageError(text_from_path(output) + ": the output would overwrite the input " + found->second);
    }
  }
}

unsigned worker_count(const CommandLine& line) {
  unsigned jobs = line.jobs != 0 ? line.jobs : std::max(1u, std::thread::hardware_concurrency());
  return std::min<unsigned>(jobs, static_cast<unsigned>(line.inputs.size()));
}

// All done: 0; cancelled: that; else the status of the first failure in
// the order of the command line, so the result does not depend on timing.
int batch_status(const std::vector<JobResult>& results) {
  for (const auto& result : results) {
    if (result.outcome == Outcome::cancelled) return exit_cancelled;
  }
  for (const auto& result : results) {
    if (result.outcome != Outcome::ok) return exit_status(result.outcome);
  }
  return exit_ok;
}

}  // namespace

int run_batch(const CommandLine& typed) {
  CommandLine line = typed;
  line.inputs = expand_wildcards(typed.inputs);
  std::vector<fs::path> outputs;
  try {
    outputs = plan_outputs(line);
    refuse_outputs_onto_inputs(line, outputs);
  } catch (const UsageError& error) {
    print_error(error.what());
    return exit_usage;
  }
  std::error_code error;
  const fs::path output_dir = path_from_text(line.output_dir);
  fs::create_directories(output_dir, error);
  if (error || !fs::is_directory(output_dir)) {
    print_error(line.output_dir + ": cannot create the output folder");
    return exit_output;
  }
  std::optional<Session> session = open_session_or_report(line);
  if (!session) return exit_plugin;

  const size_t count = line.inputs.size();
  // What each output is now, before any job runs: a file that another job
  // or program puts there meanwhile is not overwritten.
  std::vector<OutputFile> files;
  files.reserve(count);
  for (const auto& output : outputs) {
    files.push_back(OutputFile::to_path(output));
    files.back().set_synced(!line.no_sync);
  }
  std::vector<JobResult> results(count);
  ProgressBar bar(show_progress(line), count);
  const bool summaries = show_summary(line);
  std::atomic<size_t> next{0};
  install_interrupt_handler();

  auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) {
      const std::string& input = line.inputs[i];
      if (cancel_requested()) {
        results[i] = {Outcome::cancelled, input + ": not converted (cancelled)"};
        results[i].skipped = true;
        continue;
      }
      OutputFile& output = files[i];
      JobSettings settings = job_settings(line);
      settings.progress.on_report = [&bar, i](int32_t percent) { bar.update(i, percent); };
      results[i] = convert_file(*session->host, input, output, line.options, settings);
      bar.job_done(i);
      if (results[i].outcome != Outcome::ok) {
        bar.message("xdlhost: " + results[i].message);
      } else if (summaries) {
        bar.message(summary(line, input, output.name(), results[i]));
      }
      for (const auto& note : note_lines(line, input, results[i])) bar.message("xdlhost: " + note);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < worker_count(line); ++t) threads.emplace_back(worker);
  worker();
  for (auto& thread : threads) thread.join();
  bar.finish();
  if (!line.quiet && (summaries || anything_went_wrong(results))) {
    print_error(batch_tally(line.inputs, results));
  }
  return batch_status(results);
}

}  // namespace kvhost::cli
