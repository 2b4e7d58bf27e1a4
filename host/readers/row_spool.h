// An anonymous temporary file that bytes are written to once and then read
// back in any order: rows decoded from the bottom up, and inputs that cannot
// seek (standard input, pipes), without holding them in memory. The file
// goes away when the spool is destroyed (or the process ends).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/readers/byte_source.h"
#include "host/readers/whole_image_bound.h"

namespace kvhost {

// The most a spool holds, so that an input that never ends (/dev/zero) is
// refused rather than filling the disk.
inline constexpr uint64_t max_spool_bytes = max_whole_image_bytes;

class RowSpool final : public ByteSource {
 public:
  // Throws InputError when no temporary file can be made.
  explicit RowSpool(std::string name = "(temporary file)");
  ~RowSpool() override;
  RowSpool(const RowSpool&) = delete;
  RowSpool& operator=(const RowSpool&) = delete;

  // Throws InputError, also beyond max_spool_bytes.
  void append(const uint8_t* bytes, size_t count);
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, void* into, size_t count) override;

 private:
  std::FILE* file_;
  uint64_t size_ = 0;
  bool writing_ = true;
};

}  // namespace kvhost
