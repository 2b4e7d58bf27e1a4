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
  // Throws InputError with libtiff's last message after "what".
  [[noreturn]] void fail(const std::string& what) const;

  // libtiff's callbacks reach these.
  uint64_t position = 0;
  std::string last_error;
  // Warnings count once pixels are read: before, they are about tags.
  bool reading_pixels = false;
  std::string first_pixel_warning;  // a codec's word on damage it read past
  bool beyond_address_space = false;  // a size past a 32-bit build's reach

 private:
  ByteSource& source_;
  TIFF* tiff_ = nullptr;
};

}  // namespace kvhost
