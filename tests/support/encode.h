// A whole job through the exported procedures, as a host would run it, on
// the one test driver (OpenJob, tests/support/open_job.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/stage_form.h"
#include "tests/support/bitmap.h"
#include "tests/support/test_host.h"

namespace testhost {

struct EncodeOptions {
  std::optional<std::string> quality;  // the LOSSY_QUALITY text; none: key absent
  std::vector<uint32_t> blocks;        // rows per KVXDLwrite_block call, top first; empty: one call
  std::optional<XDLPROGRESS> progress; // the record passed to every call; default: no procedure
  std::optional<StageForm> forms;      // the highest stage form of the job; none: the process's limit
  bool rows = true;                    // false: begin and end without a single scan line
};

struct Encoded {
  bool begun = false;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> write_sizes;
  std::vector<std::string> calls;      // the host calls of this job, in order (call_log)
  uint32_t file_size = 0;
  std::vector<int32_t> block_results;
  XDLPROGRESS progress{};
};

Encoded encode(const TestBitmap& bitmap, const EncodeOptions& options = {});

// The options with only the quality text set.
EncodeOptions at_quality(const std::string& quality);

// Blocks of random sizes that add up to height.
std::vector<uint32_t> random_blocks(int32_t height, uint32_t seed);

}  // namespace testhost
