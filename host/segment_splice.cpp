/*
 * Collects the start of a stream across write calls until insertion_point gives a nonzero answer,
 * after which write hands its bytes straight to the sink; finish must follow the last write, or a
 * very short stream stays held.
 */
#include "host/segment_splice.h"

namespace kvhost {

size_t SegmentSplice::insertion_point() const {
  if (head_.size() < 2) return 0;
  if (head_[0] != 0xFF || head_[1] != 0xD8) return head_.size();  // not JPEG: nothing to add to
  if (head_.size() < 4) return 0;
  if (head_[2] != 0xFF || head_[3] != 0xE0) return 2;  // no APP0: right after SOI
  if (head_.size() < 6) return 0;
  // The big-endian length counts its own two bytes but not SOI or the marker: 00 10 gives 4 + 16 =
  // 20.
  const size_t end = 4 + (size_t{head_[4]} << 8 | head_[5]);
  return head_.size() >= end ? end : 0;
}

bool SegmentSplice::write(const uint8_t* bytes, size_t count, const Sink& sink) {
  if (!pending()) return sink(bytes, count);
  head_.insert(head_.end(), bytes, bytes + count);
  const size_t point = insertion_point();
  if (point == 0) return true;
  done_ = true;
  // Without SOI the point is the whole of head_, and the segments are dropped.
  const bool before_ok = head_[0] == 0xFF && head_[1] == 0xD8;
  bool ok = sink(head_.data(), point);
  if (before_ok) ok = ok && sink(segments_.data(), segments_.size());
  ok = ok && sink(head_.data() + point, head_.size() - point);
  head_.clear();
  head_.shrink_to_fit();
  return ok;
}

bool SegmentSplice::finish(const Sink& sink) {
  if (!pending() || head_.empty()) return true;
  // The stream ended before the point was known, so the segments are left out.
  done_ = true;
  return sink(head_.data(), head_.size());
}

}  // namespace kvhost
