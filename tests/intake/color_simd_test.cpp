// The fast colour conversion against convert_row: the multipliers against
// every table entry, every 24-bit colour, every width's tail, and every
// palette entry of 1-, 4- and 8-bit palettes, grey and colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "intake/color.h"
#include "intake/color_simd.h"
#include "job/jpgstate.h"
#include "job/process_state.h"
#include "plugin/stage_setup.h"
#include "tests/support/open_job.h"
#include "tests/support/random.h"

namespace {

using testhost::Random;

constexpr size_t guard = 32;
constexpr uint8_t guard_value = 0xEE;

std::unique_ptr<JPGSTATE> conversion_job(int32_t width, int bits, uint16_t components,
                                         const std::vector<RGBQUAD>& palette = {}) {
  auto job = std::make_unique<JPGSTATE>();
  job->width = width;
  job->palette_size = int32_t{1} << bits;
  job->components = components;
  for (size_t i = 0; i < palette.size() && i < 256; ++i) job->palette[i] = palette[i];
  set_up_stages(job.get(), StageForm::sse2);
  return job;
}

struct Planes {
  std::vector<uint8_t> y, cb, cr;
  explicit Planes(int32_t width) : y(static_cast<size_t>(width) + guard, guard_value), cb(y), cr(y) {}
};

// The reference converter and the one the job's stages choose in every SIMD
// form this machine runs, on one row; every plane byte, guards included,
// must agree.
void expect_same_row(const JPGSTATE& job, const std::vector<uint8_t>& source, const char* what) {
  Planes reference(job.width);
  convert_row(&job, source.data(), reference.y.data(), reference.cb.data(), reference.cr.data());
  static const std::vector<StageForm> forms = testhost::simd_forms_here();
  auto copy = std::make_unique<JPGSTATE>(job);
  for (StageForm form : forms) {
    set_up_stages(copy.get(), form);
    const int level = static_cast<int>(form);
    Planes fast(job.width);
    copy->stages.convert_row(copy.get(), source.data(), fast.y.data(), fast.cb.data(), fast.cr.data());
    ASSERT_EQ(fast.y, reference.y) << what << " width " << job.width << " form " << level;
    ASSERT_EQ(fast.cb, reference.cb) << what << " width " << job.width << " form " << level;
    ASSERT_EQ(fast.cr, reference.cr) << what << " width " << job.width << " form " << level;
  }
}

TEST(ColorSimd, MultipliersGiveEveryTableEntry) {
  const COLORTABLES& t = colortables;
  const int32_t* tables[9] = {t.y_b, t.y_g, t.y_r, t.cb_b, t.cb_g, t.cb_r, t.cr_b, t.cr_g, t.cr_r};
  const bool negative[9] = {false, false, false, false, true, true, true, true, false};
  for (int table = 0; table < 9; ++table) {
    const ColorMultiplier m = color_multipliers[table];
    for (int32_t c = 0; c < 256; ++c) {
      const int32_t magnitude = c * m.high + ((c * m.low) >> 16);
      ASSERT_EQ(negative[table] ? -magnitude : magnitude, tables[table][c]) << "table " << table << " entry " << c;
      ASSERT_LT(magnitude, 65536);  // one 16-bit lane
    }
  }
}

struct alignas(16) AlignedUnit {
  uint8_t bytes[16];
};

// One row's planes in each SIMD form this machine runs and in the
// reference form, converted into buffers that start `offset` bytes past a
// 16-byte boundary, from a source that starts `source_offset` bytes past one,
// with guard bytes before and after every plane.
class RowForms {
 public:
  RowForms(int32_t width, size_t source_offset, size_t offset)
      : width_(width), source_offset_(source_offset), offset_(offset),
        source_(source_offset + 3 * static_cast<size_t>(width)) {
    for (StageForm form : testhost::simd_forms_here()) forms_.push_back(job(form));
    reference_ = job(StageForm::reference);
  }
  uint8_t* source() { return source_.data() + source_offset_; }
  size_t plane_bytes() const { return offset_ + static_cast<size_t>(width_) + guard; }

  // Every byte of the three buffers of each form, guards included, against
  // the reference form's.
  void expect_same(const char* what) {
    convert(*reference_, expected_);
    for (const auto& job : forms_) {
      convert(*job, got_);
      const auto* want = reinterpret_cast<const uint8_t*>(expected_.data());
      const auto* have = reinterpret_cast<const uint8_t*>(got_.data());
      const size_t bytes = 16 * got_.size();
      const size_t at = static_cast<size_t>(std::mismatch(have, have + bytes, want).first - have);
      ASSERT_EQ(at, bytes) << what << " width " << width_ << " form " << static_cast<int>(job->stages.form)
                           << " offsets " << source_offset_ << "/" << offset_ << ": byte " << at << " is "
                           << int{have[at]} << ", not " << int{want[at]};
    }
  }

 private:
  std::unique_ptr<JPGSTATE> job(StageForm form) const {
    auto job = std::make_unique<JPGSTATE>();
    job->width = width_;
    job->palette_size = int32_t{1} << 24;
    job->components = 3;
    set_up_stages(job.get(), form);
    return job;
  }
  // Into aligned storage, each plane in whole 16-byte units, then the offset into it.
  void convert(const JPGSTATE& job, std::vector<AlignedUnit>& storage) {
    const size_t pitch = (plane_bytes() + 15) / 16 * 16;
    storage.resize(3 * pitch / 16);
    auto* base = reinterpret_cast<uint8_t*>(storage.data());
    std::fill(base, base + 3 * pitch, guard_value);
    job.stages.convert_row(&job, source(), base + offset_, base + pitch + offset_, base + 2 * pitch + offset_);
  }

  int32_t width_;
  size_t source_offset_, offset_;
  std::vector<uint8_t> source_;
  std::vector<std::unique_ptr<JPGSTATE>> forms_;
  std::unique_ptr<JPGSTATE> reference_;
  std::vector<AlignedUnit> expected_, got_;
};

void put_colour(uint8_t* px, uint32_t colour) {
  px[0] = static_cast<uint8_t>(colour);        // blue
  px[1] = static_cast<uint8_t>(colour >> 8);   // green
  px[2] = static_cast<uint8_t>(colour >> 16);  // red
}

// Every colour through the widest vector step of each form: 4096 pixels a
// row, a multiple of every step, so no pixel falls in a row's tail.
TEST(ColorSimd, EveryColourThroughTheVectorSteps) {
  constexpr int32_t width = 4096;
  RowForms row(width, 0, 0);
  for (uint32_t first = 0; first < (1u << 24); first += width) {
    for (int32_t j = 0; j < width; ++j) put_colour(row.source() + 3 * j, first + static_cast<uint32_t>(j));
    row.expect_same("all colours");
    if (HasFatalFailure()) return;
  }
}

// Every colour through the pixel-by-pixel tail: rows of 15 pixels, shorter
// than every vector step.
TEST(ColorSimd, EveryColourThroughTheRowTail) {
  constexpr int32_t width = 15;
  RowForms row(width, 0, 0);
  for (uint32_t first = 0; first < (1u << 24); first += width) {
    for (int32_t j = 0; j < width; ++j) put_colour(row.source() + 3 * j, (first + static_cast<uint32_t>(j)) & 0xFFFFFFu);
    row.expect_same("all colours");
    if (HasFatalFailure()) return;
  }
}

// Rows of every width up to a few vector steps (each tail length of each
// form), from sources and into planes at every offset from alignment: no
// byte outside a plane's width written, no source byte past the row read
// (the sanitizers see that: the source buffer ends with the row).
TEST(ColorSimd, EveryWidthAndAlignmentOf24BitRows) {
  Random random(11);
  for (int32_t width = 0; width <= 100; ++width) {
    for (size_t offset = 0; offset < 16; ++offset) {
      RowForms row(width, (offset * 7) % 16, offset);
      for (int round = 0; round < 3; ++round) {
        for (int32_t i = 0; i < 3 * width; ++i) row.source()[i] = random.byte();
        row.expect_same("random");
        if (HasFatalFailure()) return;
      }
    }
  }
}

std::vector<RGBQUAD> random_palette(Random& random, int entries, bool grey) {
  std::vector<RGBQUAD> palette(static_cast<size_t>(entries));
  for (RGBQUAD& q : palette) {
    q.rgbBlue = random.byte();
    q.rgbGreen = grey ? q.rgbBlue : random.byte();
    q.rgbRed = grey ? q.rgbBlue : random.byte();
    q.rgbReserved = random.byte();
  }
  return palette;
}

void check_palette(int bits, const std::vector<RGBQUAD>& palette, uint16_t components, Random& random) {
  for (int32_t width = 1; width <= 41; ++width) {
    const auto job = conversion_job(width, bits, components, palette);
    const size_t row_bytes = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8;
    std::vector<uint8_t> source(row_bytes);
    // Every byte value in every position of the row, then random rows.
    for (int value = 0; value < 256; ++value) {
      for (size_t i = 0; i < row_bytes; ++i) source[i] = static_cast<uint8_t>(value + static_cast<int>(i) * 37);
      expect_same_row(*job, source, "palette");
      if (testing::Test::HasFatalFailure()) return;
    }
    for (int round = 0; round < 20; ++round) {
      for (uint8_t& b : source) b = random.byte();
      expect_same_row(*job, source, "palette random");
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(ColorSimd, PalettesOfEveryDepth) {
  Random random(12);
  for (int bits : {1, 4, 8}) {
    for (int round = 0; round < 4; ++round) {
      check_palette(bits, random_palette(random, 1 << bits, false), 3, random);
      check_palette(bits, random_palette(random, 1 << bits, true), 1, random);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ColorSimd, GreyRampPalette) {
  std::vector<RGBQUAD> ramp(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    ramp[static_cast<size_t>(i)] = {v, v, v, static_cast<uint8_t>(255 - i)};
  }
  ASSERT_EQ(conversion_job(8, 8, 1, ramp)->stages.convert_row, convert_grey_ramp_row_sse2);
  Random random(13);
  check_palette(8, ramp, 1, random);
  // One entry off the ramp: the lookup, with the same samples.
  ramp[77].rgbRed = 78;
  ramp[77].rgbBlue = 78;
  ramp[77].rgbGreen = 78;
  ASSERT_EQ(conversion_job(8, 8, 1, ramp)->stages.convert_row, convert_palette_row_8bit_sse2);
  check_palette(8, ramp, 1, random);
}

}  // namespace
