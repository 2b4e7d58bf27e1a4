// An open libtiff handle reading from a ByteSource, with libtiff's messages
// caught so that they reach the user as one InputError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "host/readers/byte_source.h"

namespace kvhost {

class TiffHandle {
 public:
  explicit TiffHandle(ByteSource& source);  // throws InputError
  ~TiffHandle();
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;

  TIFF* get() const { return tiff_; }
  ByteSource& source() const { return source_; }
  // Throws InputError with libtiff's last message after "what", or, when
  // that message says libtiff lacks a feature, as an unsupported TIFF.
  [[noreturn]] void fail(const std::string& what) const;

  // Around each read: forget the messages of the last one; after a failed
  // one, throw as fail() does unless libtiff only warned (a fax line that
  // ends early, which it decodes as far as it goes, as other programs
  // take it). The warnings of such reads are kept for the user.
  void before_read();
  void read_failed(const std::string& what);
  const std::vector<std::string>& read_warnings() const { return read_warnings_; }

  // libtiff's callbacks reach these.
  uint64_t position = 0;
  std::string last_error;
  std::string last_warning;

 private:
  ByteSource& source_;
  TIFF* tiff_ = nullptr;
  std::vector<std::string> read_warnings_;
};

}  // namespace kvhost
