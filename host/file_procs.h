// The output procedures handed to the plug-in, on real files or standard
// output. An OutputFile is the `target` of KVXDLbegin_write. A file is
// written under a temporary name beside it and takes its place only when
// the job succeeded (commit); standard output, pipes and devices are
// written as a stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/file_identity.h"
#include "host/segment_splice.h"
#include "include/xdl_host.h"

namespace kvhost {

class OutputFile {
 public:
  // Notes what is at path now: a file that was not there must still be
  // absent when the result moves in, one that was there the same file.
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

  // After a successful, closed job: the finished file takes its place.
  // False (see failure()) when it cannot; the temporary file is gone then.
  bool commit() noexcept;
  // After a failed or cancelled job: closes the output if the plug-in left
  // it open and removes the temporary file; what was at the path stays.
  void discard() noexcept;
  // Closes the output if the plug-in left it open.
  void close_if_open() noexcept;
  bool is_open() const { return file_ != nullptr; }

  // Whether a file is synced to the disk before it takes its place, and the
  // move after it (true unless set otherwise; streams are never synced).
  void set_synced(bool synced) { synced_ = synced; }

  // Segments to put into the stream right after the plug-in's APP0.
  void insert_after_app0(std::vector<uint8_t> segments) { splice_ = SegmentSplice(std::move(segments)); }

  // The procedures' work, reached through the handle table.
  int32_t open(uint32_t mode, uint32_t* handle) noexcept;
  int32_t write(const void* bytes, uint32_t count) noexcept;
  int32_t seek(int32_t offset, int32_t origin) noexcept;
  int32_t close() noexcept;

 private:
  // descriptor: one inherited from the shell, written through a copy.
  enum class Kind { standard_output, descriptor, file, stream, folder };

  OutputFile() = default;
  void fail(const std::string& what, int error_number) noexcept;
  void fail(const std::string& what, const std::error_code& error) noexcept;
  int32_t write_spliced(const void* bytes, uint32_t count) noexcept;
  SegmentSplice::Sink splice_sink();
  bool open_stream() noexcept;
  bool open_temporary() noexcept;
  void forget_temporary() noexcept;
  bool streaming() const {
    return kind_ == Kind::standard_output || kind_ == Kind::descriptor || kind_ == Kind::stream;
  }

  std::string name_;
  Kind kind_ = Kind::file;
  int descriptor_ = -1;           // for Kind::descriptor
  std::filesystem::path target_;  // where the result goes, links resolved
  std::error_code look_error_;    // why target_ could not be examined
  bool target_existed_ = false;
  std::optional<FileIdentity> target_identity_;
  std::filesystem::path temporary_;
  int temporary_slot_ = -1;
  bool synced_ = true;
  std::FILE* file_ = nullptr;
  uint32_t handle_ = 0;
  uint64_t written_ = 0;
  std::string failure_;
  SegmentSplice splice_;
};

// The table of open/close/spare/write/seek; targets must be OutputFiles.
XDLFILEPROCS* output_procs();

}  // namespace kvhost
