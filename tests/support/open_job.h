// One job through the exported procedures on the test host, held open: the
// one driver of the tests. Tests that step through KVXDLwrite_block
// themselves use it directly and may look into (or alter) the job record
// between calls; encode() (tests/support/encode.h) runs a whole job on it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job/jpgstate.h"
#include "job/stage_form.h"
#include "tests/support/bitmap.h"
#include "tests/support/test_host.h"

namespace testhost {

// Holds the jobs begun while it lives to stage forms no higher than
// `highest` (as KVJF_SIMD would), then restores the limit before it.
class StageFormLimit {
 public:
  explicit StageFormLimit(StageForm highest);
  ~StageFormLimit();
  StageFormLimit(const StageFormLimit&) = delete;
  StageFormLimit& operator=(const StageFormLimit&) = delete;

 private:
  StageForm before_;
};

// The SIMD forms this machine runs: SSE2, and AVX2 where the processor has it.
std::vector<StageForm> simd_forms_here();

class OpenJob {
 public:
  // Begins a job on the header and palette of `info` (TestBitmap::info()),
  // with the LOSSY_QUALITY text (none: the key is absent).
  explicit OpenJob(const std::vector<uint8_t>& info, const std::optional<std::string>& quality = "75",
                   const std::string& name = "test.jpg");
  explicit OpenJob(const TestBitmap& bitmap, const std::optional<std::string>& quality = "75")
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
  // Changes the record in place, under a lock.
  void edit_record(const std::function<void(JPGSTATE&)>& change);

  // KVXDLend_write; the whole output. file_size() is what it reported.
  std::vector<uint8_t> end();
  uint32_t file_size() const { return file_size_; }

  RecordingOutput output;

 private:
  XDLJOB handle_ = nullptr;
  OptionBlock options_;
  uint32_t file_size_ = 0;
};

}  // namespace testhost
