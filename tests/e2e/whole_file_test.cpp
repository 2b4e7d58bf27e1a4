// Whole jobs through the exports on the fast stages against the same jobs
// held on the reference stages: the same bytes, the same writes and the same
// sequence of host calls, over many sizes, depths, palettes, pictures,
// qualities and ways of splitting the rows into blocks, including pictures
// that code to more than the output buffer holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/random.h"
#include "tests/support/bitmap.h"
#include "tests/support/encode.h"
#include "tests/support/open_job.h"

namespace {

using testhost::Random;
using testhost::Rgb;
using testhost::TestBitmap;

enum class Picture { photo, noise, flat, extremes, stripes };

Rgb colour_at(Picture picture, Random& random, int32_t x, int32_t y, int32_t w, int32_t h) {
  switch (picture) {
    case Picture::photo: return testhost::photo_like(x, y, w, h);
    case Picture::noise: return {random.byte(), random.byte(), random.byte()};
    case Picture::flat: return {200, 30, 90};
    case Picture::extremes: {
      const uint8_t v = random.below(2) ? 255 : 0;
      return {v, static_cast<uint8_t>(random.below(2) ? 255 : 0), v};
    }
    case Picture::stripes:
    default: return {static_cast<uint8_t>((x * 37) & 255), static_cast<uint8_t>((y * 91) & 255), static_cast<uint8_t>(((x + y) * 13) & 255)};
  }
}

TestBitmap make_picture(int32_t w, int32_t h, uint16_t bits, int palette_kind, Picture picture, Random& random) {
  if (bits == 24) {
    return testhost::make_bgr(w, h, [&](int32_t x, int32_t y) { return colour_at(picture, random, x, y, w, h); });
  }
  std::vector<RGBQUAD> palette;
  if (palette_kind == 0) {
    palette = testhost::grey_palette(bits);
  } else if (palette_kind == 1) {
    palette = testhost::colour_palette(bits, random.below(1000));
  } else {
    palette = testhost::grey_palette(bits);  // a grey ramp, for 8 bits the identity
    palette[palette.size() / 3] = {10, 200, 30, 0};
  }
  const int entries = 1 << bits;
  return testhost::make_indexed(w, h, bits, palette, [&](int32_t x, int32_t y) {
    const Rgb c = colour_at(picture, random, x, y, w, h);
    return (c.r * 3 + c.g * 5 + c.b) % entries;
  });
}

testhost::Encoded run_job(const TestBitmap& bitmap, int quality, const std::vector<uint32_t>& blocks, StageForm forms) {
  testhost::register_host();
  testhost::EncodeOptions options = testhost::at_quality(std::to_string(quality));
  options.blocks = blocks;
  options.forms = forms;
  return testhost::encode(bitmap, options);
}

// The fast stages in every SIMD form this machine runs, each against the reference.
void expect_same_job(const TestBitmap& bitmap, int quality, const std::vector<uint32_t>& blocks, const std::string& what) {
  const testhost::Encoded reference = run_job(bitmap, quality, blocks, StageForm::reference);
  ASSERT_FALSE(reference.bytes.empty()) << what;
  for (StageForm form : testhost::simd_forms_here()) {
    const testhost::Encoded fast = run_job(bitmap, quality, blocks, form);
    const int level = static_cast<int>(form);
    ASSERT_EQ(fast.bytes, reference.bytes) << what << " form " << level;
    ASSERT_EQ(fast.write_sizes, reference.write_sizes) << what << " form " << level;
    ASSERT_EQ(fast.calls, reference.calls) << what << " form " << level;
    ASSERT_EQ(fast.file_size, reference.file_size) << what << " form " << level;
  }
}

std::string describe(int32_t w, int32_t h, uint16_t bits, int palette_kind, int picture, int quality) {
  return std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(bits) + "-bit palette " +
         std::to_string(palette_kind) + " picture " + std::to_string(picture) + " q" + std::to_string(quality);
}

TEST(WholeFile, EdgeSizesEveryDepthAndQuality) {
  Random random(51);
  const int32_t widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 65};
  const int32_t heights[] = {1, 5, 8, 9, 16, 17, 20, 33};
  const int qualities[] = {1, 25, 75, 95, 100};
  for (uint16_t bits : {uint16_t{1}, uint16_t{4}, uint16_t{8}, uint16_t{24}}) {
    for (int32_t w : widths) {
      for (int32_t h : heights) {
        const int palette_kind = static_cast<int>(random.below(3));
        const int picture = static_cast<int>(random.below(5));
        const int quality = qualities[random.below(5)];
        const TestBitmap bitmap = make_picture(w, h, bits, palette_kind, static_cast<Picture>(picture), random);
        expect_same_job(bitmap, quality, {}, describe(w, h, bits, palette_kind, picture, quality));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(WholeFile, RandomImagesAndBlockSplits) {
  Random random(52);
  for (int n = 0; n < 400; ++n) {
    const uint16_t bits = std::vector<uint16_t>{1, 4, 8, 24}[random.below(4)];
    const int32_t w = 1 + static_cast<int32_t>(random.below(90));
    const int32_t h = 1 + static_cast<int32_t>(random.below(70));
    const int palette_kind = static_cast<int>(random.below(3));
    const int picture = static_cast<int>(random.below(5));
    const int quality = 1 + static_cast<int>(random.below(100));
    const TestBitmap bitmap = make_picture(w, h, bits, palette_kind, static_cast<Picture>(picture), random);
    const std::vector<uint32_t> blocks = random.below(2) ? testhost::random_blocks(h, random.below(1000)) : std::vector<uint32_t>{};
    expect_same_job(bitmap, quality, blocks, describe(w, h, bits, palette_kind, picture, quality));
    if (HasFatalFailure()) return;
  }
}

TEST(WholeFile, StripsThatOverflowTheOutputBuffer) {
  // Busy low-depth pictures at high quality code to more than one raw strip.
  Random random(53);
  for (uint16_t bits : {uint16_t{1}, uint16_t{4}}) {
    for (int palette_kind : {0, 1}) {
      for (int quality : {90, 100}) {
        const TestBitmap bitmap = make_picture(200, 40, bits, palette_kind, Picture::noise, random);
        expect_same_job(bitmap, quality, {}, describe(200, 40, bits, palette_kind, 1, quality));
        expect_same_job(bitmap, quality, testhost::random_blocks(40, 5), describe(200, 40, bits, palette_kind, 1, quality));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(WholeFile, WideNoiseStripsCodedBetweenDrains) {
  // The fast walk drains its scratch area only when the next MCU might not
  // fit: noise at quality 100 comes near the most an MCU can code, many
  // MCUs to a strip.
  Random random(56);
  for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
    const TestBitmap bitmap = make_picture(1024, 32, bits, 0, Picture::noise, random);
    expect_same_job(bitmap, 100, {}, describe(1024, 32, bits, 0, 1, 100));
    if (HasFatalFailure()) return;
  }
}

TEST(WholeFile, WidthsWhoseStripPitchIsPadded) {
  // Strip pitches of 2 KiB multiples (luminance at 2041 and 2048, both at
  // 4096) get a cache line more; partial last strips and MCUs included.
  Random random(55);
  for (int32_t w : {2041, 2048, 4096}) {
    for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
      const TestBitmap bitmap = make_picture(w, 21, bits, 0, Picture::photo, random);
      expect_same_job(bitmap, 90, testhost::random_blocks(21, 4), describe(w, 21, bits, 0, 0, 90));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(WholeFile, LargerPictures) {
  Random random(54);
  for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
    for (int quality : {50, 75, 100}) {
      const TestBitmap bitmap = make_picture(517, 263, bits, 0, Picture::photo, random);
      expect_same_job(bitmap, quality, {}, describe(517, 263, bits, 0, 0, quality));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
