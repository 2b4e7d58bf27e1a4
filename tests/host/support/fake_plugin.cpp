// A stand-in plug-in that misbehaves on request, so that the tests can see
// what the host makes of each error the real one may report. The option
// FAKE_MODE, read through the host's TavXOptBlkGet, picks the behaviour.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "include/xdl_host.h"
#include "platform/win_services.h"

namespace {

XDLERRORPROC error_proc = nullptr;
XDLOPTGETPROC option_getter = nullptr;

struct Job {
  XDLFILEPROCS* procs;
  uint32_t handle;
  bool close_at_end;
  bool end_fails;       // KVXDLend_write returns 0
  bool refuse_blocks;
  bool wait_in_block;   // until the host's progress procedure says stop
  int wait_ticks;       // or this many 10 ms ticks have passed
  bool ignore_cancel;   // and then on, as a plug-in that hangs would
};
Job job_record;  // one job per process is all the tests need

char module_name[] = "FAKE.KXF";

void report(int32_t code, const char* output_name) {
  if (error_proc != nullptr) error_proc(nullptr, code, module_name, output_name);
}

// A job that is under way for as long as the test needs: it says so on
// standard error, then asks the host every few milliseconds whether to go on
// (for at most wait_ticks times 10 ms).
int32_t wait_in_block(XDLPROGRESS* progress) {
  job_record.procs->write(job_record.handle, "rows", 4);
  std::fputs("fake: waiting in a block\n", stderr);
  std::fflush(stderr);
  for (int tick = 0; tick < job_record.wait_ticks; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool go_on = progress->progress_proc(0, 50, progress->user_value) != 0;
    if (!go_on && !job_record.ignore_cancel) return XDL_BLOCK_CANCELLED;
  }
  return XDL_BLOCK_OK;
}

}  // namespace

extern "C" {

XDL_EXPORT const char* XDL_CALL KVXDLget_ext(XDLINFO* info) {
  info->capabilities = XDL_CAPABILITIES;
  error_proc = info->error_proc;
  if (info->host_module != nullptr) option_getter = find_procedure<XDLOPTGETPROC>(info->host_module, "TavXOptBlkGet");
  return "FAKE (*.FAKE)";
}

XDL_EXPORT XDLJOB XDL_CALL KVXDLbegin_write(void* target, XDLFILEPROCS* procs, const char* output_name,
                                            const BITMAPINFOHEADER* /*bitmap_info*/, void* option_block,
                                            int32_t* out_word) {
  char mode[128] = {};
  if (option_getter == nullptr || option_getter(option_block, "FAKE_MODE", mode) != 0) return nullptr;
  *out_word = XDL_OUT_WORD;
  if (std::strcmp(mode, "code5") == 0) {
    report(XDL_ERR_BAD_BITMAP, output_name);
    return nullptr;
  }
  if (std::strcmp(mode, "silent") == 0) return nullptr;
  uint32_t handle = 0;
  if (procs->open(target, OF_CREATE, &handle) != 1) {
    report(XDL_ERR_OPEN, output_name);
    return nullptr;
  }
  procs->write(handle, "header", 6);
  if (std::strcmp(mode, "code4") == 0) {
    procs->close(handle);
    report(XDL_ERR_NO_MEMORY, output_name);
    return nullptr;
  }
  if (std::strcmp(mode, "code2") == 0) report(XDL_ERR_HEADER_SHORT, output_name);
  const bool hang = std::strcmp(mode, "hang_in_block") == 0;
  const bool brief = std::strcmp(mode, "wait_briefly") == 0;  // 2 s, then the job goes on
  job_record = {procs,
                handle,
                std::strcmp(mode, "leave_open") != 0,
                std::strcmp(mode, "end_fails") == 0,
                std::strcmp(mode, "refuse_block") == 0,
                hang || brief || std::strcmp(mode, "wait_in_block") == 0,
                brief ? 200 : 3000,
                hang};
  return &job_record;
}

XDL_EXPORT int32_t XDL_CALL KVXDLwrite_block(XDLJOB /*job*/, uint32_t /*row_count*/, int32_t /*stride*/,
                                             const uint8_t* /*rows*/, XDLPROGRESS* progress) {
  if (job_record.wait_in_block && progress != nullptr && progress->progress_proc != nullptr) {
    job_record.wait_in_block = false;  // the first block only
    return wait_in_block(progress);
  }
  return job_record.refuse_blocks ? 0 : XDL_BLOCK_OK;
}

XDL_EXPORT int32_t XDL_CALL KVXDLend_write(XDLJOB /*job*/, XDLENDINFO* end_info) {
  job_record.procs->write(job_record.handle, "end", 3);
  end_info->file_size = static_cast<uint32_t>(job_record.procs->seek(job_record.handle, 0, 2));
  if (job_record.close_at_end) job_record.procs->close(job_record.handle);
  return job_record.end_fails ? 0 : 1;
}

XDL_EXPORT const char* XDL_CALL KVXDLget_ver() { return "0.01"; }

XDL_EXPORT void XDL_CALL WEP(int32_t /*ignored*/) {}

}  // extern "C"
