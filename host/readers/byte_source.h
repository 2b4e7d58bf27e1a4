// The bytes of an input: a file read with seeks, or a buffer (open_input.h
// chooses for a path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kvhost {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Exactly count bytes from offset; false (with nothing promised about the
  // buffer) when the source ends first or cannot be read.
  [[nodiscard]] virtual bool read_at(uint64_t offset, void* into, size_t count) = 0;
  // The name used in messages.
  const std::string& name() const { return name_; }

 protected:
  explicit ByteSource(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(std::ifstream stream, uint64_t size, std::string name);
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, void* into, size_t count) override;

 private:
  std::ifstream stream_;
  uint64_t size_;
  uint64_t position_ = 0;  // where the stream stands, to skip needless seeks
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(std::vector<uint8_t> bytes, std::string name);
  uint64_t size() const override { return bytes_.size(); }
  bool read_at(uint64_t offset, void* into, size_t count) override;

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a source front to back, for the formats that are read in order.
class ByteCursor {
 public:
  explicit ByteCursor(ByteSource& source, uint64_t start = 0) : source_(source), position_(start) {}
  [[nodiscard]] bool read(void* into, size_t count);
  [[nodiscard]] bool read_byte(uint8_t& byte) { return read(&byte, 1); }
  uint64_t position() const { return position_; }
  uint64_t remaining() const { return position_ < source_.size() ? source_.size() - position_ : 0; }

 private:
  ByteSource& source_;
  uint64_t position_;
};

}  // namespace kvhost
