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
// A block never holds more than this, whatever rows_per_block asks for
// (but always one row): the host holds a block or two of them at a time.
inline constexpr uint64_t max_block_bytes = uint64_t{8} << 20;

// rows_per_block cut to what fits max_block_bytes, at least 1.
uint32_t rows_within_block_limit(uint32_t rows_per_block, uint32_t stride);

struct JobSettings {
  uint32_t rows_per_block = default_rows_per_block;
  ProgressSettings progress;
  ReadOptions reading;
  bool keep_metadata = true;  // false: exactly the plug-in's stream
  uint32_t removed_metadata = 0;  // kinds not carried (MetadataKind bits)
};

// Begins the job, hands the rows over in blocks from the top, ends it. The
// output takes its place only when the job succeeded: one that fails or is
// cancelled leaves what was there before.
// input_name names the input in messages.
JobResult run_job(HostSession& session, const std::string& input_name, ImageReader& reader,
                  OutputFile& output, const OptionBlock& options, const JobSettings& settings);

// The same from an input path ("-": standard input), reading and checking
// the input first.
JobResult convert_file(HostSession& session, const std::string& input, OutputFile& output,
                       const OptionBlock& options, const JobSettings& settings);

}  // namespace kvhost
