/*
 * Serves byte ranges from a file stream or a buffer through one bounds-checked read, and lets a
 * cursor turn those ranges into a front-to-back read. A request that passes the end fails before
 * anything is copied, and a failed read leaves the cursor where it was.
 */
#include "host/readers/byte_source.h"

#include <cstring>

namespace kvhost {

FileSource::FileSource(std::ifstream stream, uint64_t size, std::string name)
    : ByteSource(std::move(name)), stream_(std::move(stream)), size_(size) {}

bool FileSource::read_at(uint64_t offset, void* into, size_t count) {
  // Subtracting cannot wrap where offset + count could: with size 10, offset 8 and count 3, 3 > 2
  // refuses.
  if (offset > size_ || count > size_ - offset) return false;
  if (count == 0) return true;
  if (offset != position_) {
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    if (!stream_) return false;
    position_ = offset;
  }
  stream_.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
  const auto got = static_cast<uint64_t>(stream_.gcount());
  position_ += got;
  if (got != count) {
    stream_.clear();
    position_ = UINT64_MAX;  // unknown: seek next time
    return false;
  }
  return true;
}

MemorySource::MemorySource(std::vector<uint8_t> bytes, std::string name)
    : ByteSource(std::move(name)), bytes_(std::move(bytes)) {}

bool MemorySource::read_at(uint64_t offset, void* into, size_t count) {
  if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
  if (count != 0) std::memcpy(into, bytes_.data() + offset, count);
  return true;
}

bool ByteCursor::read(void* into, size_t count) {
  if (!source_.read_at(position_, into, count)) return false;
  position_ += count;
  return true;
}

}  // namespace kvhost
