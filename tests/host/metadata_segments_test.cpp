// The segments the host adds, and how they are put into the stream.
#include <gtest/gtest.h>

#include "host/metadata_segments.h"
#include "host/segment_splice.h"

namespace hosttest {
namespace {

using Bytes = std::vector<uint8_t>;

struct Segment {
  uint8_t marker;
  Bytes payload;
};

// Walks segments that lie back to back. The length field counts its own two bytes but not the FF
// and the marker, so FF E2 00 03 42 has length 3, a payload of one byte, and the next segment
// would start at offset 5. Fewer than four bytes left over end the loop without a failure.
std::vector<Segment> parse(const Bytes& bytes) {
  std::vector<Segment> segments;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    EXPECT_EQ(bytes[at], 0xFF);
    const size_t length = size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    segments.push_back({bytes[at + 1], Bytes(bytes.begin() + at + 4, bytes.begin() + at + 2 + length)});
    at += 2 + length;
  }
  return segments;
}

TEST(IccSegments, SplitAt65519BytesWithSequenceNumbers) {
  // A segment's length is at most 65535; less its own 2 bytes and the 14 bytes of ICC header,
  // 65519 remain for the profile. One byte more needs a second segment, and 255 segments are the
  // most the one-byte count can state.
  const std::pair<size_t, size_t> cases[] = {{1, 1}, {65519, 1}, {65520, 2}, {65519 * 3 + 7, 4}, {65519 * 255, 255}};
  for (const auto& [size, count] : cases) {
    kvhost::ImageMetadata metadata;
    // The quotient changes with each segment's share, so neighbouring segments hold different
    // bytes (the first starts with 0, the second with 242) and swapping them would show in the
    // joined profile.
    for (size_t i = 0; i < size; ++i) metadata.icc_profile.push_back(static_cast<uint8_t>(i * 31 + i / 65519));
    const kvhost::MetadataSegments made = kvhost::metadata_segments(metadata);
    EXPECT_TRUE(made.losses.empty());
    const std::vector<Segment> segments = parse(made.bytes);
    ASSERT_EQ(segments.size(), count) << size;
    Bytes joined;
    for (size_t i = 0; i < segments.size(); ++i) {
      const Bytes& p = segments[i].payload;
      EXPECT_EQ(segments[i].marker, 0xE2);
      // Stops the test before the reads of p[12], p[13] and begin() + 14 could go past the end.
      ASSERT_GE(p.size(), 14u);
      // The explicit length keeps the zero byte that ends the identifier; without it the string
      // would stop at 11 characters.
      EXPECT_EQ(std::string(p.begin(), p.begin() + 12), std::string("ICC_PROFILE\0", 12));
      EXPECT_EQ(p[12], i + 1);
      EXPECT_EQ(p[13], count);
      EXPECT_LE(p.size() - 14, kvhost::icc_bytes_per_segment);
      joined.insert(joined.end(), p.begin() + 14, p.end());
    }
    EXPECT_EQ(joined, metadata.icc_profile) << size;
  }
}

TEST(MetadataSegments, WhatOneSegmentCannotHoldIsALoss) {
  kvhost::ImageMetadata too_big;
  // One byte more than 255 segments hold. The profile must be dropped whole, not cut, and each of
  // the two items counts as its own loss.
  too_big.icc_profile.assign(65519 * 255 + 1, 7);
  too_big.exif.assign(kvhost::max_exif_bytes + 1, 9);
  const kvhost::MetadataSegments made = kvhost::metadata_segments(too_big);
  EXPECT_TRUE(made.bytes.empty());
  ASSERT_EQ(made.losses.size(), 2u);

  kvhost::ImageMetadata just_fits;
  just_fits.exif.assign(kvhost::max_exif_bytes, 9);
  const std::vector<Segment> segments = parse(kvhost::metadata_segments(just_fits).bytes);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].marker, 0xE1);
  // The largest length, 65535, less the two length bytes. It includes the six-byte Exif prefix
  // checked below.
  EXPECT_EQ(segments[0].payload.size(), 65533u);
  EXPECT_EQ(Bytes(segments[0].payload.begin(), segments[0].payload.begin() + 6), (Bytes{'E', 'x', 'i', 'f', 0, 0}));
}

// A stream fed to the splice in pieces of every size gives the same bytes.
Bytes spliced(const Bytes& stream, const Bytes& segments, size_t piece) {
  Bytes out;
  const kvhost::SegmentSplice::Sink sink = [&](const uint8_t* b, size_t n) {
    out.insert(out.end(), b, b + n);
    return true;
  };
  kvhost::SegmentSplice splice(segments);
  for (size_t at = 0; at < stream.size(); at += piece) {
    // The last piece may be shorter than the others. The output is complete only after finish(),
    // because the splice may still be holding back the start of the stream.
    EXPECT_TRUE(splice.write(stream.data() + at, std::min(piece, stream.size() - at), sink));
  }
  EXPECT_TRUE(splice.finish(sink));
  return out;
}

TEST(SegmentSplice, GoesRightAfterApp0WhateverTheWriteSizes) {
  const Bytes app0 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F', 0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xD9};
  const Bytes extra = {0xFF, 0xE2, 0x00, 0x03, 0x42};
  // The first 10 bytes are SOI (2), the APP0 marker (2) and the 6 bytes its length field counts.
  Bytes expected(app0.begin(), app0.begin() + 10);
  expected.insert(expected.end(), extra.begin(), extra.end());
  expected.insert(expected.end(), app0.begin() + 10, app0.end());
  // Pieces of 1 to 16 bytes put the cut inside the marker, the length field and the payload in
  // turn.
  for (size_t piece = 1; piece <= app0.size(); ++piece) EXPECT_EQ(spliced(app0, extra, piece), expected) << piece;

  // No APP0: right after SOI. Not JPEG at all, or too short: as it is.
  const Bytes no_app0 = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02};
  Bytes after_soi = {0xFF, 0xD8};
  after_soi.insert(after_soi.end(), extra.begin(), extra.end());
  after_soi.insert(after_soi.end(), no_app0.begin() + 2, no_app0.end());
  EXPECT_EQ(spliced(no_app0, extra, 1), after_soi);
  const Bytes other = {'B', 'M', 1, 2, 3, 4, 5};
  EXPECT_EQ(spliced(other, extra, 3), other);
  // Ends in the middle of APP0's length field, so the place to insert is never known.
  const Bytes cut = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
  EXPECT_EQ(spliced(cut, extra, 2), cut);
  // Nothing to add: no holding back at all.
  EXPECT_EQ(spliced(app0, {}, 4), app0);
}

TEST(SegmentSplice, ReportsASinkThatFails) {
  const Bytes stream = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9};
  kvhost::SegmentSplice splice(Bytes{0xFF, 0xE1, 0x00, 0x02});
  size_t calls = 0;
  // The first call succeeds and later ones fail, so the error has to come back from a call in the
  // middle of the write.
  const kvhost::SegmentSplice::Sink failing = [&](const uint8_t*, size_t) { return ++calls > 1 ? false : true; };
  EXPECT_FALSE(splice.write(stream.data(), stream.size(), failing));
}

}  // namespace
}  // namespace hosttest
