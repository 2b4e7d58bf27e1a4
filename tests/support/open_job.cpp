#include "tests/support/open_job.h"

#include <cstring>

namespace testhost {

OpenJob::OpenJob(const std::vector<uint8_t>& info, const std::string& quality) {
  options_.values["LOSSY_QUALITY"] = quality;
  int32_t out_word = 0;
  handle_ = KVXDLbegin_write(&output, recording_procs(), "test.jpg",
                             reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options_,
                             &out_word);
}

OpenJob::~OpenJob() {
  if (handle_ != nullptr) end();
}

int32_t OpenJob::write(const uint8_t* lowest, uint32_t count, int32_t stride, XDLPROGRESS* progress) {
  return KVXDLwrite_block(handle_, count, stride, lowest, progress);
}

int32_t OpenJob::write_rows(const TestBitmap& bitmap, int32_t top, uint32_t count,
                            XDLPROGRESS* progress) {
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

std::vector<uint8_t> OpenJob::end() {
  XDLENDINFO info{};
  KVXDLend_write(handle_, &info);
  handle_ = nullptr;
  return output.bytes;
}

}  // namespace testhost
