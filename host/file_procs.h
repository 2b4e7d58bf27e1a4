// The output procedures handed to the plug-in, on real files or standard
// output. An OutputFile is the `target` of KVXDLbegin_write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/segment_splice.h"
#include "plugin/xdl_host.h"

namespace kvhost {

class OutputFile {
 public:
  static OutputFile to_path(const std::filesystem::path& path);
  static OutputFile to_standard_output();
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;

  // The name handed to the plug-in and used in messages.
  const std::string& name() const { return name_; }
  bool failed() const { return !failure_.empty(); }
  // Why the first failed operation failed.
  const std::string& failure() const { return failure_; }
  uint64_t bytes_written() const { return written_; }

  // After a failed or cancelled job: closes the output if the plug-in left
  // it open and removes the partial file (regular files only).
  void discard() noexcept;
  // Closes the output if the plug-in left it open.
  void close_if_open() noexcept;

  // Segments to put into the stream right after the plug-in's APP0.
  void insert_after_app0(std::vector<uint8_t> segments) { splice_ = SegmentSplice(std::move(segments)); }

  // The procedures' work, reached through the handle table.
  int32_t open(uint32_t mode, uint32_t* handle) noexcept;
  int32_t write(const void* bytes, uint32_t count) noexcept;
  int32_t seek(int32_t offset, int32_t origin) noexcept;
  int32_t close() noexcept;

 private:
  OutputFile() = default;
  void fail(const std::string& what, int error_number) noexcept;
  int32_t write_spliced(const void* bytes, uint32_t count) noexcept;

  std::filesystem::path path_;
  std::string name_;
  bool standard_output_ = false;
  std::FILE* file_ = nullptr;
  uint32_t handle_ = 0;
  bool created_ = false;  // we opened (created or truncated) the path
  uint64_t written_ = 0;
  std::string failure_;
  SegmentSplice splice_;
};

// The table of open/close/spare/write/seek; targets must be OutputFiles.
XDLFILEPROCS* output_procs();

}  // namespace kvhost
