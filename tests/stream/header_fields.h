// What the header tests share: byte strings, the fields of a header at
// their offsets, and the small jobs they run through the exports.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/bitmap.h"
#include "tests/support/encode.h"

namespace stream_test {

using Bytes = std::vector<uint8_t>;

Bytes be16(uint32_t v);
Bytes join(std::initializer_list<Bytes> parts);

struct Field {
  size_t offset;
  Bytes bytes;
  std::string name;
};

// Each field's bytes at its offset of the stream.
void expect_fields(const Bytes& stream, const std::vector<Field>& fields);

testhost::TestBitmap grey_bitmap(int32_t width, int32_t height);
testhost::TestBitmap colour_bitmap(int32_t width, int32_t height);

inline const Bytes trailer = {0xFF, 0xD9, 0x02, 0x00};

// A job begun on the bitmap (quality option absent) and ended without a
// single scan line.
testhost::Encoded header_and_trailer(const testhost::TestBitmap& bitmap);
// Every row of the bitmap in one block; quality as option text.
testhost::Encoded whole_job(const testhost::TestBitmap& bitmap, const std::string& quality);

// Both quantisation tables as scale_qtables leaves them for a quality.
std::array<std::array<uint8_t, 64>, 2> scaled_by_plugin(int32_t quality);

}  // namespace stream_test
