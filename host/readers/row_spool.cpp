#include "host/readers/row_spool.h"

#include <climits>
#include <string>

#include "host/readers/input_error.h"

namespace kvhost {

RowSpool::RowSpool(std::string name) : ByteSource(std::move(name)), file_(std::tmpfile()) {
  if (file_ == nullptr) throw InputError("cannot create a temporary file for decoding");
}

RowSpool::~RowSpool() { std::fclose(file_); }

void RowSpool::append(const uint8_t* bytes, size_t count) {
  // std::fseek takes a long, 32 bits on Windows: stay within what it reaches.
  static_assert(max_spool_bytes <= static_cast<uint64_t>(LONG_MAX));
  if (size_ + count > max_spool_bytes) {
    throw InputError("more than " + std::to_string(max_spool_bytes >> 20) +
                     " MiB for a temporary file, the most xdlhost takes");
  }
  if (std::fwrite(bytes, 1, count, file_) != count) {
    throw InputError("writing the temporary file failed (disk full?)");
  }
  size_ += count;
}

bool RowSpool::read_at(uint64_t offset, void* into, size_t count) {
  if (offset > size_ || count > size_ - offset) return false;
  if (writing_) {
    if (std::fflush(file_) != 0) return false;
    writing_ = false;
  }
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(into, 1, count, file_) == count;
}

}  // namespace kvhost
