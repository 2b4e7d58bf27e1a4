/*
 * Drives one job through begin, write and end, and reaches the job record between calls by locking
 * the handle. A null handle_ means that no job is open, either because begin refused it or because
 * end has run, and the destructor relies on this to end a job once.
 */
#include "tests/support/open_job.h"

#include <cstring>

#include "job/process_state.h"
#include "plugin/stage_setup.h"

namespace testhost {

// before_ is read before the body changes the limit, so nested limits unwind correctly when
// destroyed in reverse order.
StageFormLimit::StageFormLimit(StageForm highest) : before_(stage_form_limit()) { limit_stage_forms(highest); }
StageFormLimit::~StageFormLimit() { limit_stage_forms(before_); }

std::vector<StageForm> simd_forms_here() {
  if (choose_stage_form(StageForm::avx2) == StageForm::avx2) return {StageForm::sse2, StageForm::avx2};
  return {StageForm::sse2};
}

OpenJob::OpenJob(const std::vector<uint8_t>& info, const std::optional<std::string>& quality,
                 const std::string& name) {
  if (quality) options_.values["LOSSY_QUALITY"] = *quality;
  int32_t out_word = 0;
  handle_ = KVXDLbegin_write(&output, recording_procs(), name.c_str(),
                             reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options_, &out_word);
}

OpenJob::~OpenJob() {
  if (handle_ != nullptr) end();
}

int32_t OpenJob::write(const uint8_t* lowest, uint32_t count, int32_t stride, XDLPROGRESS* progress) {
  return KVXDLwrite_block(handle_, count, stride, lowest, progress);
}

int32_t OpenJob::write_rows(const TestBitmap& bitmap, int32_t top, uint32_t count, XDLPROGRESS* progress) {
  // The block's address is that of its bottom row: top 8 and count 4 give row 11. With count 0 the
  // formula would give the row above top, -1 at the start, so top stands in.
  const int32_t bottom = top + static_cast<int32_t>(count) - 1;
  return write(bitmap.row_from_top(count == 0 ? top : bottom), count, bitmap.stride(), progress);
}

JPGSTATE OpenJob::record() const {
  JPGSTATE copy;
  const auto* locked = static_cast<const JPGSTATE*>(GlobalLock(handle_));
  std::memcpy(&copy, locked, sizeof copy);
  GlobalUnlock(handle_);
  return copy;
}

std::vector<uint8_t> OpenJob::buffer(uint8_t* JPGSTATE::*field, size_t size) const {
  const uint8_t* start = record().*field;  // buffers keep their addresses for the whole job
  return std::vector<uint8_t>(start, start + size);
}

void OpenJob::edit_record(const std::function<void(JPGSTATE&)>& change) {
  auto* locked = static_cast<JPGSTATE*>(GlobalLock(handle_));
  change(*locked);
  GlobalUnlock(handle_);
}

std::vector<uint8_t> OpenJob::end() {
  XDLENDINFO info{};
  KVXDLend_write(handle_, &info);
  // Cleared so that the destructor does not end the job a second time.
  handle_ = nullptr;
  file_size_ = info.file_size;
  return output.bytes;
}

}  // namespace testhost
