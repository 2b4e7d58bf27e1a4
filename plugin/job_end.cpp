// KVXDLend_write: codes what is left, finishes the stream, reports its length
// and releases the job.
#include "plugin/job_memory.h"
#include "job/jpgstate.h"
#include "platform/win_services.h"
#include "stream/bitsink.h"
#include "stream/header.h"

extern "C" int32_t XDL_CALL KVXDLend_write(XDLJOB job_handle, XDLENDINFO* end_info) {
  auto* job = static_cast<JPGSTATE*>(GlobalLock(job_handle));
  if (job == nullptr) return 1;  // not a job: nothing to finish

  if (job->rows_in_strip != 0) job->stages.encode_strip(job);
  job->stages.final_flush(job);

  release_job_buffers(job);

  const XDLFILEPROCS* procs = job->io_procs;
  procs->seek(job->io_handle, 0, 2);
  write_trailer(job);
  end_info->file_size = static_cast<uint32_t>(procs->seek(job->io_handle, 0, 2));
  procs->close(job->io_handle);

  GlobalUnlock(job_handle);
  GlobalFree(job_handle);
  return 1;
}
