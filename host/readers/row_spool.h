// An anonymous temporary file that decoded rows are written to once and then
// read back in any order, so that images decoded from the bottom up need no
// whole-image buffer. The file goes away when the spool is destroyed (or the
// process ends).
#pragma once

#include <cstdio>

#include "host/readers/byte_source.h"

namespace kvhost {

class RowSpool final : public ByteSource {
 public:
  RowSpool();  // throws InputError when no temporary file can be made
  ~RowSpool() override;
  RowSpool(const RowSpool&) = delete;
  RowSpool& operator=(const RowSpool&) = delete;

  void append(const uint8_t* bytes, size_t count);  // throws InputError
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, void* into, size_t count) override;

 private:
  std::FILE* file_;
  uint64_t size_ = 0;
  bool writing_ = true;
};

}  // namespace kvhost
