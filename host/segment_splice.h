// Puts extra segments into a JPEG stream as it is written: the first bytes
// are held until the end of the APP0 segment (or of SOI, when APP0 does not
// follow) is known, then go out with the segments after them. Every other
// byte passes through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kvhost {

class SegmentSplice {
 public:
  // Writes bytes on; false when they could not all be written.
  using Sink = std::function<bool(const uint8_t* bytes, size_t count)>;

  SegmentSplice() = default;
  explicit SegmentSplice(std::vector<uint8_t> segments) : segments_(std::move(segments)) {}

  // True while the segments are still to go out.
  bool pending() const { return !segments_.empty() && !done_; }
  // Takes bytes of the stream; false when the sink failed.
  bool write(const uint8_t* bytes, size_t count, const Sink& sink);
  // At the end of the stream: anything still held goes out as it is.
  bool finish(const Sink& sink);

 private:
  // Where the segments go, once enough of the stream is held; 0 until then.
  size_t insertion_point() const;

  std::vector<uint8_t> segments_;
  std::vector<uint8_t> head_;
  bool done_ = false;
};

}  // namespace kvhost
