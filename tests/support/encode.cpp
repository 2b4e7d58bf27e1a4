/*
 * Runs one bitmap through an OpenJob and gathers the output, write sizes, progress and logged host
 * calls. Blocks are taken from the top of the image downwards, and one progress record is shared
 * by all of them.
 */
#include "tests/support/encode.h"

#include <memory>
#include <random>

#include "tests/support/open_job.h"

namespace testhost {

Encoded encode(const TestBitmap& bitmap, const EncodeOptions& options) {
  // Declared before the job, so the limit outlasts it and is lifted on return.
  std::unique_ptr<StageFormLimit> limit;
  if (options.forms) limit = std::make_unique<StageFormLimit>(*options.forms);
  // The log is shared, so only entries after this point belong to the result.
  const size_t calls_before = call_log().size();

  Encoded result;
  OpenJob job(bitmap.info(), options.quality);
  result.begun = job.begun();
  if (!result.begun) return result;

  XDLPROGRESS progress = options.progress.value_or(XDLPROGRESS{});
  std::vector<uint32_t> blocks = options.blocks;
  if (blocks.empty() && options.rows) blocks.push_back(static_cast<uint32_t>(bitmap.height));
  int32_t top = 0;
  for (uint32_t rows : blocks) {
    // The lowest line in memory of a block is its bottom row.
    const int32_t bottom = top + static_cast<int32_t>(rows) - 1;
    // An empty block still needs a valid pointer: bottom would be top - 1, which is -1 at the
    // start, so the row at top is used, or row 0 once the image is finished.
    const uint8_t* lowest = rows == 0 ? bitmap.row_from_top(top < bitmap.height ? top : 0)
                                      : bitmap.row_from_top(bottom);
    result.block_results.push_back(job.write(lowest, rows, bitmap.stride(), &progress));
    top += static_cast<int32_t>(rows);
  }
  result.bytes = job.end();
  result.write_sizes = job.output.write_sizes;
  result.file_size = job.file_size();
  result.progress = progress;
  result.calls.assign(call_log().begin() + static_cast<ptrdiff_t>(calls_before), call_log().end());
  return result;
}

EncodeOptions at_quality(const std::string& quality) {
  EncodeOptions options;
  options.quality = quality;
  return options;
}

std::vector<uint32_t> random_blocks(int32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> blocks;
  int32_t left = height;
  while (left > 0) {
    // Blocks have 1 to 23 rows, and the last is cut so the sum equals height.
    const int32_t n = 1 + static_cast<int32_t>(rng() % 23u);
    const int32_t take = n < left ? n : left;
    blocks.push_back(static_cast<uint32_t>(take));
    left -= take;
  }
  return blocks;
}

}  // namespace testhost
