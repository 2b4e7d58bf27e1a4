// One job held open, for tests that step through KVXDLwrite_block themselves
// and look into the job record between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/jpgstate.h"
#include "tests/support/bitmap.h"
#include "tests/support/test_host.h"

namespace testhost {

class OpenJob {
 public:
  // Begins a job on the header and palette of `info` (TestBitmap::info()).
  explicit OpenJob(const std::vector<uint8_t>& info, const std::string& quality = "75");
  explicit OpenJob(const TestBitmap& bitmap, const std::string& quality = "75")
      : OpenJob(bitmap.info(), quality) {}
  ~OpenJob();  // ends the job if the test did not
  OpenJob(const OpenJob&) = delete;
  OpenJob& operator=(const OpenJob&) = delete;

  bool begun() const { return handle_ != nullptr; }
  XDLJOB handle() const { return handle_; }

  // KVXDLwrite_block on `count` lines, the lowest in memory at `lowest`.
  int32_t write(const uint8_t* lowest, uint32_t count, int32_t stride, XDLPROGRESS* progress);
  // The `count` rows of a bitmap from row `top` down, in one call.
  int32_t write_rows(const TestBitmap& bitmap, int32_t top, uint32_t count, XDLPROGRESS* progress);

  // A copy of the job record as it stands between calls.
  JPGSTATE record() const;
  // Bytes of a working buffer the record points at.
  std::vector<uint8_t> buffer(uint8_t* JPGSTATE::*field, size_t size) const;

  // KVXDLend_write; the whole output.
  std::vector<uint8_t> end();

  RecordingOutput output;

 private:
  XDLJOB handle_ = nullptr;
  OptionBlock options_;
};

}  // namespace testhost
