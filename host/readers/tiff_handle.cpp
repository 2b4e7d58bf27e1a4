#include "host/readers/tiff_handle.h"

#include <cstdarg>
#include <cstdio>

#include "host/readers/input_error.h"

namespace kvhost {
namespace {

// No single allocation of libtiff's beyond this: a damaged header cannot
// make it reserve gigabytes.
constexpr tmsize_t max_libtiff_allocation = tmsize_t{256} << 20;

TiffHandle& handle_of(thandle_t h) { return *static_cast<TiffHandle*>(h); }

tmsize_t on_read(thandle_t h, void* into, tmsize_t count) {
  TiffHandle& handle = handle_of(h);
  const uint64_t size = handle.source().size();
  if (count <= 0 || handle.position >= size) return 0;
  const uint64_t available = size - handle.position;
  const auto wanted = static_cast<size_t>(static_cast<uint64_t>(count) < available ? count : available);
  if (!handle.source().read_at(handle.position, into, wanted)) return -1;
  handle.position += wanted;
  return static_cast<tmsize_t>(wanted);
}

tmsize_t on_write(thandle_t /*h*/, void* /*bytes*/, tmsize_t /*count*/) { return 0; }

toff_t on_seek(thandle_t h, toff_t offset, int whence) {
  TiffHandle& handle = handle_of(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = handle.position;
  if (whence == SEEK_END) base = handle.source().size();
  handle.position = base + offset;
  return handle.position;
}

int on_close(thandle_t /*h*/) { return 0; }
toff_t on_size(thandle_t h) { return handle_of(h).source().size(); }
int on_map(thandle_t /*h*/, void** /*base*/, toff_t* /*size*/) { return 0; }
void on_unmap(thandle_t /*h*/, void* /*base*/, toff_t /*size*/) {}

int on_error(TIFF* /*tiff*/, void* user, const char* /*module*/, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  static_cast<TiffHandle*>(user)->last_error = text;
  return 1;  // handled: libtiff must not print it
}

// libtiff's words for a feature it lacks, as against data it cannot make
// sense of ("Sorry, can not handle ...", "... is not implemented").
bool says_unsupported(const std::string& message) {
  for (const char* words : {"Sorry", "not implemented", "not configured", "not supported", "unsupported",
                            "Unsupported"}) {
    if (message.find(words) != std::string::npos) return true;
  }
  return false;
}

// While the directory is read, warnings are about unknown tags and the
// like: not the user's concern. While pixels are read, they are a codec's
// word on data it could not decode and read past (a G4 line that ends
// early): damage the user is told about.
int on_warning(TIFF* /*tiff*/, void* user, const char* module, const char* format, va_list arguments) {
  auto* handle = static_cast<TiffHandle*>(user);
  if (!handle->reading_pixels) return 1;
  ++handle->pixel_warnings;
  if (!handle->first_pixel_warning.empty()) return 1;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  handle->first_pixel_warning = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
  return 1;
}

}  // namespace

TiffHandle::TiffHandle(ByteSource& source) : source_(source) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) throw InputError("out of memory for the TIFF decoder");
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, max_libtiff_allocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, this);
  // "m": no memory mapping (the source is not a plain file descriptor).
  tiff_ = TIFFClientOpenExt(source.name().c_str(), "rm", this, on_read, on_write, on_seek, on_close, on_size,
                            on_map, on_unmap, options);
  TIFFOpenOptionsFree(options);
  if (tiff_ == nullptr) fail("damaged TIFF");
}

TiffHandle::~TiffHandle() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

void TiffHandle::fail(const std::string& what) const {
  if (says_unsupported(last_error)) throw InputError("unsupported TIFF: " + last_error);
  throw InputError(last_error.empty() ? what : what + ": " + last_error);
}

void TiffHandle::before_read() {
  last_error.clear();
  warnings_before_read_ = pixel_warnings;
}

void TiffHandle::read_failed(const std::string& what) {
  if (!last_error.empty() || pixel_warnings == warnings_before_read_) fail(what);
}

}  // namespace kvhost
