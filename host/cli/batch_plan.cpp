/*
 * Turns the inputs of a batch into a list of entries, each with the output it will be written to
 * or a result decided in advance. gather_inputs has to run first and plan_outputs second, since
 * the overwrite check and the test for newer inputs both read the output names. An entry with a
 * decided result stays in the list, so it is still reported, but it is not converted. An empty
 * path marks a folder that could not be read, and an empty output marks an entry that was never
 * given a name.
 */
#include "host/cli/batch_plan.h"

#include <map>
#include <system_error>

#include "host/cli/input_list.h"
#include "host/cli/tree_walk.h"
#include "host/cli/wildcards.h"
#include "host/file_identity.h"
#include "host/os_services.h"

namespace kvhost::cli {
namespace {

namespace fs = std::filesystem;

JobResult skipped(Skip why, Outcome outcome, std::string message) {
  JobResult result;
  result.outcome = outcome;
  result.message = std::move(message);
  result.skipped = why;
  return result;
}

uint64_t size_of(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  // A file whose size cannot be read counts as 0 and stays in the plan.
  return error ? 0 : static_cast<uint64_t>(size);
}

BatchEntry plain_entry(const std::string& input) {
  BatchEntry entry;
  entry.input = input;
  entry.path = path_from_text(input);
  entry.key = text_from_path(entry.path.filename());
  entry.bytes = size_of(entry.path);
  return entry;
}

void add_walk(BatchPlan& plan, const std::string& folder, const std::optional<FileIdentity>& output_folder) {
  TreeWalk walk = walk_tree(path_from_text(folder), output_folder);
  for (auto& found : walk.images) {
    BatchEntry entry;
    // The text is taken before the next line moves the path away; likewise the mirror folder below
    // is derived from entry.key, as found.relative has been moved from.
    entry.input = text_from_path(found.path);
    entry.path = std::move(found.path);
    entry.key = std::move(found.relative);
    entry.mirrored = true;
    // For a key of "trip/day1/a.png" this is "trip/day1", the folder to recreate below the output
    // folder.
    entry.mirror_folder = path_from_text(entry.key).parent_path();
    entry.bytes = size_of(entry.path);
    plan.entries.push_back(std::move(entry));
  }
  for (auto& problem : walk.unreadable) {
    BatchEntry entry;
    // The path stays empty, which keeps this entry out of the naming of outputs and out of the
    // identity checks.
    entry.input = problem.folder;
    entry.key = problem.relative;
    entry.decided = JobResult{Outcome::input_error, std::move(problem.message)};
    plan.entries.push_back(std::move(entry));
  }
  for (auto& note : walk.passed_over) plan.passed_over.push_back(std::move(note));
}

void add_input(BatchPlan& plan, const std::string& input, const CommandLine& line,
               const std::optional<FileIdentity>& output_folder) {
  std::error_code error;
  // With the error_code overload a missing input is simply not a directory, so it becomes a plain
  // entry and not an exception.
  if (fs::is_directory(path_from_text(input), error)) {
    if (line.recursive) return add_walk(plan, input, output_folder);
    BatchEntry entry = plain_entry(input);
    entry.decided = JobResult{Outcome::input_error, input + ": is a directory (-r converts the images in it)"};
    plan.entries.push_back(std::move(entry));
    return;
  }
  plan.entries.push_back(plain_entry(input));
}

fs::path output_name(const BatchEntry& entry, const CommandLine& line) {
  // Only the last extension goes: "scan.v2.png" becomes "scan.v2.jpg", or "scan.v2.png.jpg" with
  // keep_extension.
  fs::path name = line.keep_extension ? entry.path.filename() : entry.path.stem();
  name += ".jpg";
  fs::path folder = path_from_text(line.output_dir);
  if (entry.mirrored) folder /= entry.mirror_folder;
  return (folder / name).lexically_normal();
}

}  // namespace

BatchPlan gather_inputs(const CommandLine& line) {
  BatchPlan plan;
  const std::optional<FileIdentity> output_folder = file_identity(path_from_text(line.output_dir));
  // Inputs from the command line come before those from the list. This order lasts through the
  // plan and decides which failure sets the exit status.
  for (const auto& input : expand_wildcards(line.inputs)) add_input(plan, input, line, output_folder);
  if (line.files_from) {
    for (const auto& input : read_input_list(*line.files_from, line.null_separated)) {
      add_input(plan, input, line, output_folder);
    }
  }
  return plan;
}

void plan_outputs(BatchPlan& plan, const CommandLine& line) {
  // Outputs are grouped completely before anything is marked, since a clash shows only once its
  // second member is known. No member of a clash is converted, not even the first.
  std::map<std::string, std::vector<size_t>> by_output;
  for (size_t i = 0; i < plan.entries.size(); ++i) {
    BatchEntry& entry = plan.entries[i];
    if (entry.path.empty() || entry.decided) continue;  // a failure already: nothing is written for it
    entry.output = output_name(entry, line);
    by_output[file_name_key(entry.output)].push_back(i);
  }
  for (const auto& [key, sharing] : by_output) {
    if (sharing.size() < 2) continue;
    for (const size_t i : sharing) {
      BatchEntry& entry = plan.entries[i];
      // Each member names another one: if entries 2, 5 and 9 share an output, 2 names 5, while 5
      // and 9 both name 2.
      const BatchEntry& other = plan.entries[sharing[i == sharing[0] ? 1 : 0]];
      entry.decided = skipped(Skip::clash, Outcome::usage_error,
                              entry.input + ": not converted: " + other.input + " would be written to the same " +
                                  text_from_path(entry.output));
    }
  }
}

std::string output_onto_input(const BatchPlan& plan) {
  std::map<FileIdentity, size_t> inputs;
  for (size_t i = 0; i < plan.entries.size(); ++i) {
    if (plan.entries[i].path.empty()) continue;
    // emplace keeps the first entry when the same file is listed twice, so the message names the
    // earlier input.
    if (const auto identity = file_identity(plan.entries[i].path)) inputs.emplace(*identity, i);
  }
  for (const BatchEntry& entry : plan.entries) {
    if (entry.output.empty()) continue;
    // An output that does not exist yet has no identity and cannot be an input. Each output is
    // checked against all inputs, its own included, so converting a.jpg into its own folder is
    // refused.
    const auto identity = file_identity(entry.output);
    if (!identity) continue;
    if (const auto found = inputs.find(*identity); found != inputs.end()) {
      return text_from_path(entry.output) + ": the output would overwrite the input " + plan.entries[found->second].input;
    }
  }
  return {};
}

void keep_shard(BatchPlan& plan, const Shard& shard) {
  if (shard.count == 1) return;
  std::vector<BatchEntry> kept;
  for (auto& entry : plan.entries) {
    // The choice rests on the entry's key, not on its place in the list. Entries already decided
    // are divided in the same way.
    if (in_shard(shard, entry.key)) kept.push_back(std::move(entry));
  }
  plan.entries = std::move(kept);
}

void skip_up_to_date(BatchPlan& plan) {
  for (BatchEntry& entry : plan.entries) {
    if (entry.decided || entry.output.empty()) continue;
    std::error_code error;
    const auto output_time = fs::last_write_time(entry.output, error);
    // No readable output time, as when the output does not exist yet, means the entry must be
    // converted.
    if (error) continue;
    const auto input_time = fs::last_write_time(entry.path, error);
    // Equal times count as up to date; only an input newer than its output is converted again. If
    // the input's time cannot be read, the entry stays undecided and its job runs.
    if (error || output_time < input_time) continue;
    entry.decided = skipped(Skip::up_to_date, Outcome::ok, text_from_path(entry.output) + " is up to date");
  }
}

}  // namespace kvhost::cli
