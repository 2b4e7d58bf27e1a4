// The precise arithmetic's colour conversion: known samples of the JFIF
// equations, and its fast forms against the plain one over every colour
// and every palette depth.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "intake/color_precise.h"
#include "intake/color_precise_simd.h"
#include "platform/cpu_features.h"
#include "plugin/stage_setup.h"
#include "tests/intake/conversion_job.h"
#include "tests/support/random.h"

namespace {

using intake_test::conversion_job;
using intake_test::quad;

struct Known {
  int r, g, b;
  int y, cb, cr;
};

// Rounded, full-range luma: white stays 255, grey keeps its level, and
// chroma reaches 255 without passing it.
TEST(PreciseSamples, KnownColours) {
  const Known cases[] = {{0, 0, 0, 0, 128, 128},       {255, 255, 255, 255, 128, 128},
                         {128, 128, 128, 128, 128, 128}, {1, 1, 1, 1, 128, 128},
                         {255, 0, 0, 76, 85, 255},      {0, 255, 0, 150, 44, 21},
                         {0, 0, 255, 29, 255, 107},     {255, 255, 0, 226, 0, 149},
                         {1, 0, 0, 0, 128, 128}};
  for (const Known& k : cases) {
    const PreciseSamples s = precise_samples(k.r, k.g, k.b);
    EXPECT_EQ(s.y, k.y) << k.r << " " << k.g << " " << k.b;
    EXPECT_EQ(s.cb, k.cb) << k.r << " " << k.g << " " << k.b;
    EXPECT_EQ(s.cr, k.cr) << k.r << " " << k.g << " " << k.b;
  }
  for (int v = 0; v < 256; ++v) EXPECT_EQ(precise_samples(v, v, v).y, v);
}

// All 2^24 colours, a row of 65536 per red value, through each fast form
// and the plain one; then every width up to 70 for the tail (past two AVX2
// steps).
TEST(PreciseBgrRow, FastFormsEqualThePlainFormForEveryColour) {
  using Converter = void (*)(const JPGSTATE*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*);
  struct Form {
    const char* name;
    Converter convert;
  };
  std::vector<Form> forms = {{"SSE2", convert_bgr_row_precise_sse2}};
  if (cpu_has_avx2()) forms.push_back({"AVX2", convert_bgr_row_precise_avx2});
  constexpr int32_t width = 65536;
  auto job = conversion_job(width, 24, 3);
  std::vector<uint8_t> source(3 * static_cast<size_t>(width));
  std::vector<uint8_t> plain(3 * static_cast<size_t>(width)), fast(plain.size());
  for (int red = 0; red < 256; ++red) {
    for (int32_t j = 0; j < width; ++j) {
      source[3 * static_cast<size_t>(j)] = static_cast<uint8_t>(j & 255);   // blue
      source[3 * static_cast<size_t>(j) + 1] = static_cast<uint8_t>(j >> 8);  // green
      source[3 * static_cast<size_t>(j) + 2] = static_cast<uint8_t>(red);
    }
    convert_row_precise(job.get(), source.data(), plain.data(), plain.data() + width, plain.data() + 2 * width);
    for (const Form& form : forms) {
      form.convert(job.get(), source.data(), fast.data(), fast.data() + width, fast.data() + 2 * width);
      ASSERT_TRUE(plain == fast) << form.name << " red " << red;
    }
  }
  testhost::Random random(7);
  for (int32_t w = 1; w <= 70; ++w) {
    auto short_job = conversion_job(w, 24, 3);
    std::vector<uint8_t> row(3 * static_cast<size_t>(w));
    for (uint8_t& byte : row) byte = random.byte();
    intake_test::PlaneRows a(w);
    convert_row_precise(short_job.get(), row.data(), a.y.data(), a.cb.data(), a.cr.data());
    for (const Form& form : forms) {
      intake_test::PlaneRows b(w);
      form.convert(short_job.get(), row.data(), b.y.data(), b.cb.data(), b.cr.data());
      EXPECT_TRUE(a.y == b.y && a.cb == b.cb && a.cr == b.cr) << form.name << " width " << w << " (guard bytes included)";
    }
  }
}

// The row converter a precise job chooses in each form, against the plain
// one: colour and grey palettes of each depth, every width up to 40.
TEST(PreciseRows, EveryFormEqualsThePlainOne) {
  testhost::Random random(11);
  for (int bits : {1, 4, 8, 24}) {
    // Colour, random grey levels, and for 8 bits the identity grey ramp (copied).
    for (int kind : {0, 1, 2}) {
      const bool grey = kind != 0;
      if ((bits == 24 && grey) || (kind == 2 && bits != 8)) continue;
      std::vector<RGBQUAD> palette;
      for (int i = 0; bits <= 8 && i < (1 << bits); ++i) {
        const uint8_t v = kind == 2 ? static_cast<uint8_t>(i) : random.byte();
        palette.push_back(grey ? quad(v, v, v) : quad(random.byte(), random.byte(), random.byte()));
      }
      for (StageForm form : {StageForm::sse2, StageForm::avx2}) {
        for (int32_t w = 1; w <= 40; ++w) {
          auto job = conversion_job(w, bits, grey ? 1 : 3, palette);
          set_up_stages(job.get(), choose_stage_form(form), Arithmetic::precise);
          std::vector<uint8_t> row(static_cast<size_t>((bits * w + 7) / 8));
          for (uint8_t& byte : row) byte = random.byte();
          intake_test::PlaneRows a(w), b(w);
          convert_row_precise(job.get(), row.data(), a.y.data(), a.cb.data(), a.cr.data());
          job->stages.convert_row(job.get(), row.data(), b.y.data(), b.cb.data(), b.cr.data());
          EXPECT_TRUE(a.y == b.y && a.cb == b.cb && a.cr == b.cr)
              << bits << "-bit " << (kind == 2 ? "grey ramp" : grey ? "grey" : "colour") << " width " << w << " form "
              << int(form);
        }
      }
    }
  }
}

}  // namespace
