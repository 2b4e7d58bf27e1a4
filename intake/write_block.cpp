// KVXDLwrite_block: scan lines in, top row first; progress and cancel between
// rows; a strip is coded as soon as its last row is in, each stage in the
// form the job chose when it began.
#include "job/jpgstate.h"
#include "platform/win_services.h"
#include "stream/bitsink.h"

namespace {

// The host's counts wrap as 32-bit registers do.
int32_t wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t percent_done(const XDLPROGRESS* progress) {
  // With no total there is no percentage; 0 keeps the calls (and cancel) going.
  if (progress->bytes_total == 0) return 0;
  return static_cast<int32_t>(int64_t{progress->bytes_reported} * 100 / progress->bytes_total);
}

// Counts one row; false when the host asked to cancel.
bool progress_step(XDLPROGRESS* progress, int32_t stride) {
  progress->bytes_pending = wrapping_add(progress->bytes_pending, stride);
  if (progress->bytes_pending <= progress->report_interval) return true;
  progress->bytes_reported = wrapping_add(progress->bytes_reported, progress->bytes_pending);
  if (progress->progress_proc != nullptr &&
      progress->progress_proc(0, percent_done(progress), progress->user_value) == 0) {
    return false;
  }
  progress->bytes_pending = 0;
  return true;
}

struct RowTargets {
  uint8_t* y;
  uint8_t* cb;
  uint8_t* cr;
};

RowTargets row_targets(const JPGSTATE* job, int32_t row) {
  const ptrdiff_t offset = static_cast<ptrdiff_t>(row) * job->width;
  if (job->components == 1) return {job->plane_y + offset, nullptr, nullptr};
  // By pairs, a row's chroma waits in plane row 0 or 1 until its pair is in.
  const bool by_pairs = job->stages.downsample_waiting != nullptr;
  const ptrdiff_t chroma = by_pairs ? static_cast<ptrdiff_t>(row % 2) * job->width : offset;
  return {job->plane_y + offset, job->plane_cb + chroma, job->plane_cr + chroma};
}

}  // namespace

extern "C" int32_t XDL_CALL KVXDLwrite_block(XDLJOB job_handle, uint32_t row_count, int32_t stride,
                                             const uint8_t* rows, XDLPROGRESS* progress) {
  auto* job = static_cast<JPGSTATE*>(GlobalLock(job_handle));
  if (job == nullptr) return 0;  // not a job

  if (row_count == 0) {
    GlobalUnlock(job_handle);
    return XDL_BLOCK_OK;
  }
  for (uint32_t n = 0; n < row_count; ++n) {
    // The line highest in memory is the top row of the block.
    const uint8_t* source = rows + static_cast<ptrdiff_t>(int64_t{stride} * (row_count - 1 - n));
    row_flush(job, stride);
    if (!progress_step(progress, stride)) {
      GlobalUnlock(job_handle);
      return XDL_BLOCK_CANCELLED;
    }
    // Rows past the image height would code MCU rows the frame header does
    // not announce: they are accepted and counted, but not encoded.
    if (job->rows_left <= 0) continue;
    --job->rows_left;
    const int32_t row = job->rows_in_strip;
    const RowTargets out = row_targets(job, row);
    job->stages.convert_row(job, source, out.y, out.cb, out.cr);
    const auto downsample_waiting = job->stages.downsample_waiting;
    if (downsample_waiting != nullptr && row % 2 == 1) downsample_waiting(job, row / 2, false);
    if (++job->rows_in_strip == job->strip_height) {
      job->stages.encode_strip(job);
      job->rows_in_strip = 0;
    }
  }
  GlobalUnlock(job_handle);
  return XDL_BLOCK_OK;
}
