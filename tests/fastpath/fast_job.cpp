/*
 * Drives one bitmap through the exported begin, write and end calls and gathers what the recording
 * host saw. The host is reset first, so the log covers this job. The stages are chosen in the
 * locked job record after begin and before any rows arrive, so one choice holds for the whole
 * picture.
 */
#include "tests/fastpath/fast_job.h"

#include "platform/win_services.h"
#include "plugin/jpgstate.h"
#include "plugin/xdl_host.h"
#include "tests/support/test_host.h"

namespace fastpath_test {

JobRun run_job(const testhost::TestBitmap& bitmap, int quality, bool reference, const std::vector<uint32_t>& blocks,
               int simd_level) {
  testhost::register_host();
  testhost::reset();
  JobRun run;
  testhost::RecordingOutput output;
  testhost::OptionBlock options;
  options.values["LOSSY_QUALITY"] = std::to_string(quality);
  const std::vector<uint8_t> info = bitmap.info();
  int32_t out_word = 0;
  XDLJOB job = KVXDLbegin_write(&output, testhost::recording_procs(), "fast.jpg",
                                reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options, &out_word);
  // A refused job gives an empty JobRun.
  if (job == nullptr) return run;
  {
    auto* record = static_cast<JPGSTATE*>(GlobalLock(job));
    record->reference_path = reference ? 1 : 0;
    if (simd_level >= 0) record->simd_level = simd_level;
    GlobalUnlock(job);
  }
  std::vector<uint32_t> sizes = blocks;
  if (sizes.empty()) sizes.push_back(static_cast<uint32_t>(bitmap.height));
  int32_t top = 0;
  XDLPROGRESS progress{};
  for (uint32_t rows : sizes) {
    if (rows == 0) continue;
    // Blocks of 3 and 4 rows cover rows 0..2 and 3..6. The pointer passed is the block's bottom
    // row, so the sizes must not exceed the bitmap's height in total.
    const int32_t bottom = top + static_cast<int32_t>(rows) - 1;
    KVXDLwrite_block(job, rows, bitmap.stride(), bitmap.row_from_top(bottom), &progress);
    top += static_cast<int32_t>(rows);
  }
  XDLENDINFO end{};
  KVXDLend_write(job, &end);
  run.bytes = output.bytes;
  run.write_sizes = output.write_sizes;
  run.calls = testhost::call_log();
  run.file_size = end.file_size;
  return run;
}

}  // namespace fastpath_test
