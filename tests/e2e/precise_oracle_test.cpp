// The precise arithmetic against libjpeg-turbo's accurate integer path with
// the same settings (islow, 4:2:0, the standard tables at the same quality,
// no optimised codes): the same quantisation tables and, byte for byte, the
// same entropy-coded data, over edge sizes, every palette depth, grey and
// colour, the benchmark's images and the qualities people use.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/images.h"
#include "tests/support/bitmap.h"
#include "tests/support/encode.h"
#include "tests/support/jpeg_decode.h"
#include "tests/support/jpeg_parts.h"
#include "tests/support/random.h"
#include "tests/support/turbo_encode.h"
#include "tests/win32/sample_set.h"

using namespace testhost;

namespace {

class PreciseAsLibjpeg : public testing::Test {
 protected:
  void SetUp() override { register_host(); }
};

constexpr int qualities[] = {1, 10, 25, 50, 75, 90, 95, 100};

bool all_grey(const TestBitmap& bitmap) {
  if (bitmap.bits > 8) return false;
  for (const RGBQUAD& q : bitmap.palette) {
    if (q.rgbRed != q.rgbGreen || q.rgbBlue != q.rgbGreen) return false;
  }
  return true;
}

// Ours in precise mode against the oracle at every quality; the first
// difference of each is reported.
void expect_as_libjpeg(const TestBitmap& bitmap, const std::string& what) {
  const bool grey = all_grey(bitmap);
  for (int q : qualities) {
    EncodeOptions options = at_quality(std::to_string(q) + " precise");
    const Encoded ours = encode(bitmap, options);
    ASSERT_TRUE(ours.begun) << what;
    // The best forms of this processor (above), the SSE2 ones (which they
    // may be) and the plain ones alike.
    for (const StageForm form : {StageForm::sse2, StageForm::reference}) {
      options.forms = form;
      const Encoded other = encode(bitmap, options);
      const char* const name = form == StageForm::sse2 ? " in the SSE2 forms" : " in the reference forms";
      EXPECT_TRUE(other.bytes == ours.bytes) << what << " q" << q << name;
      EXPECT_TRUE(other.calls == ours.calls) << what << " q" << q << ": other host calls" << name;
    }
    const std::vector<uint8_t> theirs = turbo_encode(bitmap, q, grey);
    EXPECT_EQ(quantisation_tables(ours.bytes), quantisation_tables(theirs)) << what << " q" << q;
    const std::vector<uint8_t> a = scan_data(ours.bytes), b = scan_data(theirs);
    if (a == b) continue;
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    ADD_FAILURE() << what << " q" << q << ": scan data of " << a.size() << " bytes against libjpeg-turbo's "
                  << b.size() << ", first difference at byte " << at << [&] {
                    std::string t = " ours:";
                    for (size_t k = at; k < a.size() && k < at + 8; ++k) t += " " + std::to_string(a[k]);
                    t += " theirs:";
                    for (size_t k = at; k < b.size() && k < at + 8; ++k) t += " " + std::to_string(b[k]);
                    return t;
                  }();
  }
}

TestBitmap grey_scene(int32_t width, int32_t height, uint16_t bits, uint32_t seed) {
  Random random(seed);
  const int levels = 1 << bits;
  return make_indexed(width, height, bits, grey_palette(bits), [&](int32_t x, int32_t y) {
    if ((x + 2 * y) % 7 == 0) return static_cast<int>(random.below(static_cast<uint32_t>(levels)));
    return static_cast<int>((x * 13 + y * 5) % levels);
  });
}

TestBitmap colour_palette_scene(int32_t width, int32_t height, uint16_t bits, uint32_t seed) {
  Random random(seed);
  const int levels = 1 << bits;
  return make_indexed(width, height, bits, colour_palette(bits, seed), [&](int32_t x, int32_t y) {
    return (x / 3 + y) % 5 == 0 ? static_cast<int>(random.below(static_cast<uint32_t>(levels)))
                                : (x * 3 + y * 7) % levels;
  });
}

TEST_F(PreciseAsLibjpeg, EveryPaletteDepth) {
  for (uint16_t bits : {1, 4, 8}) {
    for (int32_t width : {13, 40}) {
      const std::string size = std::to_string(width) + "x" + std::to_string(width + 5);
      expect_as_libjpeg(grey_scene(width, width + 5, bits, bits), std::to_string(bits) + "-bit grey " + size);
      expect_as_libjpeg(colour_palette_scene(width, width + 5, bits, bits),
                        std::to_string(bits) + "-bit colour " + size);
    }
  }
}

// Colours at the ends of the range, where a rounding constant that is one
// off would show (white must stay 255, chroma must not pass 255).
TEST_F(PreciseAsLibjpeg, ExtremeColours) {
  const Rgb corners[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0},
                         {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  expect_as_libjpeg(make_bgr(35, 19, [&](int32_t x, int32_t y) { return corners[(x / 4 + y / 3) % 8]; }),
                    "the corners of the colour cube");
}

// The benchmark's pictures at a size that is no multiple of an MCU.
TEST_F(PreciseAsLibjpeg, BenchImages) {
  for (const bench::BenchImage& image : bench::make_images(333, 221)) {
    TestBitmap bitmap;
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.bits = image.bits;
    bitmap.palette = image.palette;
    bitmap.pixels = image.pixels;
    expect_as_libjpeg(bitmap, image.name);
  }
}

// Real photographs (Debian's mate-backgrounds, scripts/packages.txt; the
// bench's nine), decoded, in colour and their green channel as grey. A few
// minutes under the sanitizers, so only in the plain native tree.
TEST_F(PreciseAsLibjpeg, NinePhotographs) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the native tree compares the photographs";
#endif
  const std::filesystem::path folder = "/usr/share/backgrounds/mate/nature";
  const char* const names[] = {"Aqua", "Garden", "LadyBird", "TwoWings", "Wood",
                               "YellowFlower", "Storm", "Blinds", "RainDrops"};
  for (const char* name : names) {
    std::ifstream in(folder / (std::string(name) + ".jpg"), std::ios::binary);
    ASSERT_TRUE(in) << name << ".jpg is missing from " << folder << " (mate-backgrounds)";
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Decoded photo = decode_jpeg(file);
    ASSERT_TRUE(photo.ok && photo.components == 3) << name << ": " << photo.error;
    const auto at = [&](int32_t x, int32_t y) {
      return photo.samples.data() + 3 * (static_cast<size_t>(y) * photo.width + x);
    };
    expect_as_libjpeg(make_bgr(photo.width, photo.height,
                               [&](int32_t x, int32_t y) {
                                 const uint8_t* p = at(x, y);
                                 return Rgb{p[0], p[1], p[2]};
                               }),
                      std::string(name) + " in colour");
    expect_as_libjpeg(make_indexed(photo.width, photo.height, 8, grey_palette(8),
                                   [&](int32_t x, int32_t y) { return at(x, y)[1]; }),
                      std::string(name) + " in grey");
  }
}

// The bitmaps the DLL under Wine encodes to the native library's bytes
// (tests/win32): so the DLL's precise output is libjpeg-turbo's too.
TestBitmap from_sample(const kvjf_win32::Sample& sample) {
  TestBitmap bitmap;
  bitmap.width = sample.width;
  bitmap.height = sample.height;
  bitmap.bits = static_cast<uint16_t>(sample.info[14] | sample.info[15] << 8);
  if (bitmap.bits <= 8) {
    bitmap.palette.resize(size_t{1} << bitmap.bits);
    std::memcpy(bitmap.palette.data(), sample.info.data() + 40, 4 * bitmap.palette.size());
  }
  bitmap.pixels = sample.pixels;
  return bitmap;
}

// Colour and grey, every width from 1 to 67, odd heights ending the last
// strip at every kind of place.
TEST_F(PreciseAsLibjpeg, WidthsOneToSixtySeven) {
  for (const kvjf_win32::Sample& sample : kvjf_win32::width_set()) expect_as_libjpeg(from_sample(sample), sample.name);
}

TEST_F(PreciseAsLibjpeg, TheDllsSamples) {
  for (const kvjf_win32::Sample& sample : kvjf_win32::sample_set()) expect_as_libjpeg(from_sample(sample), sample.name);
}

}  // namespace
