// What a batch is to do, settled before the first job: the inputs (from
// the command line, a list, folders walked), the output of each, and which
// inputs are left alone and why (a shared output, an output that is an
// input, one that is up to date, another shard's part).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/outcome.h"

namespace kvhost::cli {

struct BatchEntry {
  std::string input;  // as messages and the report name it
  std::filesystem::path path;
  std::string key;  // for --shard: the path below the folder it was found in, else the file's name
  std::filesystem::path output;  // empty when there is none (a folder that cannot be read)
  // Found by -r: its output lies in folders below the output folder, as the
  // input lay below its own; those folders are made, and never followed as links.
  bool mirrored = false;
  std::filesystem::path mirror_folder;
  uint64_t bytes = 0;                // the input's size, standing for its pixels until it begins
  std::optional<JobResult> decided;  // settled without a job
};

struct BatchPlan {
  std::vector<BatchEntry> entries;
  std::vector<std::string> passed_over;  // what the walks passed over, for --verbose
};

// The operands (wildcards expanded on Windows), then the --files-from list;
// with -r a folder among them is walked. Throws InputListError.
BatchPlan gather_inputs(const CommandLine& line);

// Names each output DIR/<stem>.jpg (with --keep-extension DIR/<name>.jpg),
// below the folders it was found in for inputs of -r. Inputs that would
// share an output (as the file system compares names) are each skipped.
void plan_outputs(BatchPlan& plan, const CommandLine& line);

// Why the batch may not run at all: an output that is one of the inputs (by
// any name: a link, another case of the name). Empty when there is none.
std::string output_onto_input(const BatchPlan& plan);

// Drops the inputs outside this shard; done after plan_outputs, so that
// every shard sees the same clashes.
void keep_shard(BatchPlan& plan, const Shard& shard);

// --update: skips each input whose output exists and is not older than it
// (as make does).
void skip_up_to_date(BatchPlan& plan);

}  // namespace kvhost::cli
