// One conversion: an image reader into one output through the plug-in.
#pragma once

#include <cstdint>
#include <string>

#include "host/file_procs.h"
#include "host/host_session.h"
#include "host/options.h"
#include "host/outcome.h"
#include "host/progress.h"
#include "host/readers/image_reader.h"
#include "host/readers/open_image.h"

namespace kvhost {

inline constexpr uint32_t default_rows_per_block = 64;

struct JobSettings {
  uint32_t rows_per_block = default_rows_per_block;
  ProgressSettings progress;
  ReadOptions reading;
  bool keep_metadata = true;  // false: exactly the plug-in's stream
};

// Begins the job, hands the rows over in blocks from the top, ends it. A
// job that fails or is cancelled leaves no output file behind.
// input_name names the input in messages.
JobResult run_job(HostSession& session, const std::string& input_name, ImageReader& reader,
                  OutputFile& output, const OptionBlock& options, const JobSettings& settings);

// The same from an input path ("-": standard input), reading and checking
// the input first.
JobResult convert_file(HostSession& session, const std::string& input, OutputFile& output,
                       const OptionBlock& options, const JobSettings& settings);

}  // namespace kvhost
