#include "tests/support/encode.h"

#include <random>

namespace testhost {

Encoded encode(const TestBitmap& bitmap, const EncodeOptions& options) {
  Encoded result;
  RecordingOutput output;
  OptionBlock block;
  if (options.quality) block.values["LOSSY_QUALITY"] = *options.quality;
  const std::vector<uint8_t> info = bitmap.info();
  int32_t out_word = 0;
  XDLJOB job = KVXDLbegin_write(&output, recording_procs(), "test.jpg",
                                reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &block,
                                &out_word);
  if (job == nullptr) return result;
  result.begun = true;

  XDLPROGRESS progress = options.progress.value_or(XDLPROGRESS{});
  std::vector<uint32_t> blocks = options.blocks;
  if (blocks.empty()) blocks.push_back(static_cast<uint32_t>(bitmap.height));
  int32_t top = 0;
  for (uint32_t rows : blocks) {
    // The lowest line in memory of a block is its bottom row.
    const int32_t bottom = top + static_cast<int32_t>(rows) - 1;
    const uint8_t* lowest = rows == 0 ? bitmap.row_from_top(top < bitmap.height ? top : 0)
                                      : bitmap.row_from_top(bottom);
    result.block_results.push_back(
        KVXDLwrite_block(job, rows, bitmap.stride(), lowest, &progress));
    top += static_cast<int32_t>(rows);
  }
  XDLENDINFO end{};
  KVXDLend_write(job, &end);
  result.bytes = output.bytes;
  result.write_sizes = output.write_sizes;
  result.file_size = end.file_size;
  result.progress = progress;
  return result;
}

std::vector<uint32_t> random_blocks(int32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> blocks;
  int32_t left = height;
  while (left > 0) {
    const int32_t n = 1 + static_cast<int32_t>(rng() % 23u);
    const int32_t take = n < left ? n : left;
    blocks.push_back(static_cast<uint32_t>(take));
    left -= take;
  }
  return blocks;
}

}  // namespace testhost
