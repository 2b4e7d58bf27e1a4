// GPS taken out of EXIF blocks of either byte order, wherever its entry
// stands in the first directory: the other entries read as before and no
// GPS byte is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/exif_edit.h"

namespace hosttest {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes a block in one byte order.
struct Writer {
  bool little;
  Bytes bytes;
  void u16(uint32_t v) {
    if (little) bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
    else bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)});
  }
  void u32(uint32_t v) {
    if (little) u16(v & 0xFFFF), u16(v >> 16);
    else u16(v >> 16), u16(v & 0xFFFF);
  }
  uint32_t r16(size_t at) const {
    return little ? bytes[at] | bytes[at + 1] << 8 : bytes[at] << 8 | bytes[at + 1];
  }
  uint32_t r32(size_t at) const { return little ? r16(at) | r16(at + 2) << 16 : r16(at) << 16 | r16(at + 2); }
};

// IFD0 at 8 with three entries: Make and Software (ASCII, out of line) and
// the GPS pointer at position gps_at; the GPS directory holds a rational
// latitude and a processing method, both out of line.
Bytes block(bool little, int gps_at) {
  Writer w{little, {}};
  w.bytes = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
  w.u16(42), w.u32(8);
  const uint32_t ifd_end = 8 + 2 + 3 * 12 + 4;           // 50
  const uint32_t make = ifd_end, software = make + 8;     // "TestCam\0", "Editor\0\0"
  const uint32_t gps = software + 8;                      // 66: 2 entries, ends at 96
  const uint32_t latitude = gps + 2 + 2 * 12 + 4, method = latitude + 24;
  w.u16(3);
  for (int i = 0; i < 3; ++i) {
    if (i == gps_at) {
      w.u16(0x8825), w.u16(4), w.u32(1), w.u32(gps);
    } else if ((i < gps_at ? i : i - 1) == 0) {
      w.u16(0x010F), w.u16(2), w.u32(8), w.u32(make);
    } else {
      w.u16(0x0131), w.u16(2), w.u32(7), w.u32(software);
    }
  }
  w.u32(0);
  for (char c : std::string("TestCam\0Editor\0\0", 16)) w.bytes.push_back(uint8_t(c));
  w.u16(2);
  w.u16(0x0002), w.u16(5), w.u32(3), w.u32(latitude);
  w.u16(0x001B), w.u16(7), w.u32(11), w.u32(method);
  w.u32(0);
  for (uint32_t part : {51u, 1u, 30u, 1u, 15u, 1u}) w.u32(part);
  for (char c : std::string("SECRETPLACE")) w.bytes.push_back(uint8_t(c));
  return w.bytes;
}

TEST(RemoveGps, KeepsTheOtherEntriesInEitherByteOrder) {
  for (const bool little : {true, false}) {
    for (int gps_at = 0; gps_at < 3; ++gps_at) {
      Bytes exif = block(little, gps_at);
      const size_t size = exif.size();
      ASSERT_TRUE(kvhost::remove_gps(exif)) << little << gps_at;
      EXPECT_EQ(exif.size(), size) << "nothing moves but the first directory's entries";
      const Writer r{little, exif};
      ASSERT_EQ(r.r16(8), 2u);
      EXPECT_EQ(r.r16(10), 0x010Fu);
      EXPECT_EQ(r.r16(22), 0x0131u);
      EXPECT_EQ(std::string(exif.begin() + r.r32(18), exif.begin() + r.r32(18) + 7), "TestCam");
      EXPECT_EQ(std::string(exif.begin() + r.r32(30), exif.begin() + r.r32(30) + 6), "Editor");
      EXPECT_EQ(r.r32(34), 0u) << "no next directory";
      const std::string all(exif.begin(), exif.end());
      EXPECT_EQ(all.find("SECRET"), std::string::npos);
      EXPECT_TRUE(std::all_of(exif.begin() + 66, exif.end(), [](uint8_t b) { return b == 0; }))
          << "the GPS directory and its values are zeros";
    }
  }
}

TEST(RemoveGps, LeavesABlockItCannotWalkAsItWas) {
  Bytes without_gps = kvhost::orientation_exif(6);
  const Bytes before = without_gps;
  EXPECT_TRUE(kvhost::remove_gps(without_gps));
  EXPECT_EQ(without_gps, before);
  for (const size_t cut : {size_t{4}, size_t{30}, size_t{80}, size_t{100}}) {
    Bytes exif = block(true, 1);
    exif.resize(cut);
    const Bytes cut_before = exif;
    EXPECT_FALSE(kvhost::remove_gps(exif)) << cut;
    EXPECT_EQ(exif, cut_before) << cut;
  }
}

}  // namespace
}  // namespace hosttest
