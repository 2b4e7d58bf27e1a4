// xdlhost batch -o DIR IN...: several conversions at once, one thread each.
// The plug-in is loaded once; its begin calls are serialised by the session,
// the blocks and ends of different jobs run in parallel.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/cancellation.h"
#include "host/cli/batch_plan.h"
#include "host/cli/batch_tally.h"
#include "host/cli/command_setup.h"
#include "host/cli/commands.h"
#include "host/cli/input_list.h"
#include "host/cli/progress_bar.h"
#include "host/cli/run_report.h"
#include "host/file_identity.h"
#include "host/os_services.h"
#include "host/output_folders.h"
#include "host/processor_count.h"

namespace kvhost::cli {
namespace {

namespace fs = std::filesystem;

// The report may be none of the files the batch reads or writes: it is
// emptied when the jobs start.
std::string report_conflict(const BatchPlan& plan, const CommandLine& line) {
  // A report named "-" is not a file on disk here, so it is compared with nothing.
  if (!line.report || *line.report == "-") return {};
  const fs::path report = path_from_text(*line.report);
  const std::string report_key = file_name_key(report.lexically_normal());
  // Two comparisons work together: the key of the normalised name finds a match even when neither
  // file exists yet, while the identity finds one existing file reached under two different names.
  const std::optional<FileIdentity> identity = file_identity(report);
  if (identity && line.files_from && *line.files_from != "-" &&
      file_identity(path_from_text(*line.files_from)) == identity) {
    return *line.report + ": the report would overwrite the list of inputs";
  }
  // Entries for folders that could not be read have no path, and entries decided before outputs
  // were named have no output; the empty tests keep both out of the comparison. Entries that clash
  // still carry an output and are compared.
  for (const BatchEntry& entry : plan.entries) {
    if (identity && !entry.path.empty() && file_identity(entry.path) == identity) {
      return *line.report + ": the report would overwrite the input " + entry.input;
    }
    if (!entry.output.empty() &&
        (file_name_key(entry.output) == report_key || (identity && file_identity(entry.output) == identity))) {
      return *line.report + ": the report would overwrite the output of " + entry.input;
    }
  }
  return {};
}

// The result lies between 1 and the number of jobs: with 8 wanted and 3 jobs it is 3, and with no
// jobs it is 1, which is the calling thread alone.
unsigned worker_count(const CommandLine& line, size_t jobs) {
  const unsigned wanted = line.jobs != 0 ? line.jobs : available_processors();
  return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(wanted, jobs)));
}

// All done: 0; cancelled: that; else the status of the first failure in
// the order of the inputs, so the result does not depend on timing.
int batch_status(const std::vector<JobResult>& results) {
  // A separate first pass, so that a cancelled job at the end of the list still outranks a failure
  // at its start.
  for (const auto& result : results) {
    if (result.outcome == Outcome::cancelled) return exit_cancelled;
  }
  // Skipped entries count by their outcome: one that is up to date is ok and passes, while a name
  // clash is a usage_error and sets the status if it comes first.
  for (const auto& result : results) {
    if (result.outcome != Outcome::ok) return exit_status(result.outcome);
  }
  return exit_ok;
}

const char* status_word(const JobResult& result) {
  // Cancellation is tested first because a job cancelled before it started also has a skip reason
  // and would otherwise be called "skipped". A clash is "skipped" here although its exit value
  // reports a failure.
  if (result.skipped == Skip::cancelled || result.outcome == Outcome::cancelled) return "cancelled";
  if (result.skipped != Skip::no) return "skipped";
  return result.outcome == Outcome::ok ? "converted" : "failed";
}

ReportLine report_line(const BatchEntry& entry, const JobResult& result, uint64_t bytes, uint64_t milliseconds) {
  ReportLine line;
  line.input = entry.input;
  line.output = entry.output.empty() ? std::string() : text_from_path(entry.output);
  line.status = status_word(result);
  line.exit = exit_status(result.outcome);
  line.message = result.message;
  line.bytes = bytes;
  line.milliseconds = milliseconds;
  return line;
}

// Folders below the output folder as the input lay below its own, none of
// them a link planted to lead the output elsewhere.
std::optional<JobResult> prepare_mirrored(const BatchEntry& entry, const fs::path& output_dir) {
  // An empty result means the conversion may go ahead. Plain inputs write straight into the output
  // folder, which run_batch has already created, so they need nothing here.
  if (!entry.mirrored) return std::nullopt;
  std::string problem = make_folders_beneath(output_dir, entry.mirror_folder);
  if (problem.empty() && is_link(entry.output)) {
    problem = text_from_path(entry.output) + ": is a symbolic link inside the output folder; it is not followed";
  }
  if (problem.empty()) return std::nullopt;
  return JobResult{Outcome::output_error, problem};
}

}  // namespace

// Checks that need only the plan come first, so a refusal returns before the output folder is
// created, the plug-in loaded or the report opened. After that the order is folder, session,
// report, output files, and threads last.
int run_batch(const CommandLine& line) {
  BatchPlan plan;
  try {
    plan = gather_inputs(line);
  } catch (const InputListError& error) {
    // This handler dereferences files_from, so InputListError must come only from reading that
    // list.
    print_error((*line.files_from == "-" ? std::string("(standard input)") : *line.files_from) + ": " + error.what());
    return exit_input;
  }
  plan_outputs(plan, line);
  if (const std::string refusal = output_onto_input(plan); !refusal.empty()) {
    print_error(refusal);
    return exit_usage;
  }
  // Sharding comes after the clash and overwrite checks, so these see the whole list and not just
  // the inputs this copy will convert.
  keep_shard(plan, line.shard);
  if (line.update) skip_up_to_date(plan);
  if (const std::string conflict = report_conflict(plan, line); !conflict.empty()) {
    print_error(conflict);
    return exit_usage;
  }
  if (line.verbose) {
    for (const auto& note : plan.passed_over) print_error(note);
  }

  const size_t count = plan.entries.size();
  // Two numberings run from here on: a job is a position in to_run and in sizes, and is what the
  // progress bar is told; an entry index points into plan.entries, files and results. to_run turns
  // the first into the second.
  std::vector<size_t> to_run;
  std::vector<uint64_t> sizes;
  for (size_t i = 0; i < count; ++i) {
    if (plan.entries[i].decided) continue;
    to_run.push_back(i);
    sizes.push_back(plan.entries[i].bytes);
  }
  std::error_code error;
  const fs::path output_dir = path_from_text(line.output_dir);
  fs::create_directories(output_dir, error);
  if (error || !fs::is_directory(output_dir)) {
    print_error(line.output_dir + ": cannot create the output folder");
    return exit_output;
  }
  std::optional<Session> session;
  // With nothing left to convert the plug-in is not loaded. The workers dereference session only
  // inside their loop, which an empty to_run never enters.
  if (!to_run.empty()) {
    session = open_session_or_report(line);
    if (!session) return exit_plugin;
  }
  RunReport report;
  if (line.report) {
    // Opening waits until report_conflict has passed the name and any session needed is open,
    // because opening empties the file.
    if (const std::string problem = report.open(*line.report); !problem.empty()) {
      print_error(problem);
      return exit_output;
    }
  }

  // What each output is now, before any job runs: a file that another job
  // or program puts there meanwhile is not overwritten.
  std::vector<std::optional<OutputFile>> files(count);
  for (const size_t i : to_run) files[i].emplace(OutputFile::to_path(plan.entries[i].output));
  // Sized before the threads start and not resized afterwards. Each worker touches only the
  // elements of the entry it has taken, so the vectors need no lock.
  std::vector<JobResult> results(count);
  ProgressBar bar(show_progress(line), sizes);
  const bool summaries = show_summary(line);
  for (size_t i = 0; i < count; ++i) {
    if (!plan.entries[i].decided) continue;
    results[i] = *plan.entries[i].decided;
    // Up to date is news only to --verbose; clashes and failures always.
    if (results[i].outcome != Outcome::ok || line.verbose) bar.message("xdlhost: " + results[i].message);
    // Entries decided in advance are reported first, in input order; the lines of the jobs follow
    // as they finish.
    report.write(report_line(plan.entries[i], results[i], 0, 0));
  }

  // Each next++ hands a different job to one thread. Every thread also draws one number past the
  // end before it stops, so the final value is not a count of jobs done.
  std::atomic<size_t> next{0};
  install_interrupt_handler();
  auto worker = [&] {
    for (size_t job = next++; job < to_run.size(); job = next++) {
      const size_t i = to_run[job];
      const BatchEntry& entry = plan.entries[i];
      // After a cancel the loop keeps drawing jobs instead of leaving, so that each remaining
      // input still gets a result and a report line.
      if (cancel_requested()) {
        results[i] = {Outcome::cancelled, entry.input + ": not converted (cancelled)"};
        results[i].skipped = Skip::cancelled;
        report.write(report_line(entry, results[i], 0, 0));
        continue;
      }
      // The time measured includes making the mirrored folders, not just the conversion.
      const auto start = std::chrono::steady_clock::now();
      OutputFile& output = *files[i];
      if (auto refused = prepare_mirrored(entry, output_dir)) {
        results[i] = std::move(*refused);
      } else {
        JobSettings settings = job_settings(line);
        // job is captured by value, as the bar needs the position in sizes and not the entry index
        // i.
        settings.progress.on_begin = [&bar, job](uint64_t pixels) { bar.begin(job, pixels); };
        settings.progress.on_report = [&bar, job](int32_t percent) { bar.update(job, percent); };
        results[i] = convert_file(*session->host, entry.input, output, line.options, settings);
      }
      const auto milliseconds =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      bar.job_done(job);
      const bool converted = results[i].outcome == Outcome::ok;
      report.write(report_line(entry, results[i], converted ? output.bytes_written() : 0,
                               static_cast<uint64_t>(milliseconds)));
      if (!converted) {
        bar.message("xdlhost: " + results[i].message);
      } else if (summaries) {
        bar.message(summary(line, entry.input, output.name(), results[i]));
      }
      for (const auto& note : note_lines(line, entry.input, results[i])) bar.message("xdlhost: " + note);
    }
  };
  std::vector<std::thread> threads;
  // Counting starts at 1 because the calling thread runs worker() itself: a count of 4 starts 3
  // threads, and a count of 1 starts none.
  for (unsigned t = 1; t < worker_count(line, to_run.size()); ++t) threads.emplace_back(worker);
  worker();
  // The joins must precede batch_status and the tally, which read results without a lock.
  for (auto& thread : threads) thread.join();
  bar.finish();

  int status = batch_status(results);
  if (!report.close()) {
    print_error(report.failure());
    // A report that could not be written changes only a successful status; a failed or cancelled
    // conversion keeps its own.
    if (status == exit_ok) status = exit_output;
  }
  if (!line.quiet && (summaries || anything_went_wrong(results))) {
    std::vector<std::string> inputs;
    for (const auto& entry : plan.entries) inputs.push_back(entry.input);
    print_error(batch_tally(inputs, results));
  }
  return status;
}

}  // namespace kvhost::cli
