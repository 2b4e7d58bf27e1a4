#include "host/readers/byte_source.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "host/os_services.h"
#include "host/readers/input_error.h"

namespace kvhost {
namespace {

std::vector<uint8_t> read_all(std::FILE* stream) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  if (std::ferror(stream)) throw InputError("reading failed");
  return bytes;
}

std::vector<uint8_t> read_all(std::ifstream& stream) {
  std::vector<uint8_t> bytes;
  char chunk[65536];
  while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
    const auto* begin = reinterpret_cast<const uint8_t*>(chunk);
    bytes.insert(bytes.end(), begin, begin + stream.gcount());
  }
  if (stream.bad()) throw InputError("reading failed");
  return bytes;
}

}  // namespace

FileSource::FileSource(std::ifstream stream, uint64_t size, std::string name)
    : ByteSource(std::move(name)), stream_(std::move(stream)), size_(size) {}

bool FileSource::read_at(uint64_t offset, void* into, size_t count) {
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

std::unique_ptr<ByteSource> open_input(const std::string& path) {
  if (path == "-") {
    set_binary_mode(stdin);
    return std::make_unique<MemorySource>(read_all(stdin), "(standard input)");
  }
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) throw InputError("no such file");
  if (std::filesystem::is_directory(status)) throw InputError("is a directory");
  std::ifstream stream(path, std::ios::binary);
  if (!stream) throw InputError("cannot be opened for reading");
  if (!std::filesystem::is_regular_file(status)) {
    // A pipe or device: its size is unknown until it has been read.
    return std::make_unique<MemorySource>(read_all(stream), path);
  }
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error) throw InputError("cannot be opened for reading");
  return std::make_unique<FileSource>(std::move(stream), size, path);
}

bool ByteCursor::read(void* into, size_t count) {
  if (!source_.read_at(position_, into, count)) return false;
  position_ += count;
  return true;
}

}  // namespace kvhost
