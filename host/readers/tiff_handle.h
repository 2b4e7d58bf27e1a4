// An open libtiff handle reading from a ByteSource, with libtiff's messages
// caught so that they reach the user as one InputError.
#pragma once

#include <cstdint>
#include <string>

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

  // Around each read: forget the last one's error; after a failed one,
  // throw as fail() does unless libtiff only warned (a fax line that ends
  // early, which it decodes as far as it goes, as other programs take it;
  // the warning is said as damage recovered).
  void before_read();
  void read_failed(const std::string& what);

  // libtiff's callbacks reach these.
  uint64_t position = 0;
  std::string last_error;
  // Warnings count once pixels are read: before, they are about tags.
  bool reading_pixels = false;
  std::string first_pixel_warning;  // a codec's word on damage it read past
  uint32_t pixel_warnings = 0;      // how many, the first and the later ones

 private:
  ByteSource& source_;
  TIFF* tiff_ = nullptr;
  uint32_t warnings_before_read_ = 0;
};

}  // namespace kvhost
