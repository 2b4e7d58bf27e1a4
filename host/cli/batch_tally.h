// The last line of a batch: how many were converted, failed and skipped,
// and which ones were skipped for what.
#pragma once

#include <string>
#include <vector>

#include "host/outcome.h"

namespace kvhost::cli {

// "batch: 5 converted, 1 failed, 5 skipped (2 up to date; sharing an output:
// a.png a.tif; cancelled before they began: c.bmp d.bmp)"
std::string batch_tally(const std::vector<std::string>& inputs, const std::vector<JobResult>& results);

// Whether the tally is news even when nothing else is shown.
bool anything_went_wrong(const std::vector<JobResult>& results);

}  // namespace kvhost::cli
