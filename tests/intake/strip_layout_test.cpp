// The MCU-aligned strip buffers of a colour job after its first strip:
// luminance copied at the MCU pitch (every MCU by the reference walk; the
// fast walks read whole MCUs from the plane and copy only the one cut at the
// right edge), chrominance averaged over 2x2, and the columns right of the
// image left at zero.
#include <gtest/gtest.h>

#include "tests/support/open_job.h"

using namespace testhost;

namespace {

// A black and white checkerboard, whose chrominance is neutral, with a last
// column of red on even rows and blue on odd ones.
constexpr Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
Rgb checker_with_edge(int32_t width, int32_t x, int32_t y) {
  if (x == width - 1) return y % 2 == 0 ? red : blue;
  return (x + y) % 2 == 0 ? white : black;
}
uint8_t luma_of(Rgb c) { return c == red ? 76 : c == blue ? 29 : c == white ? 254 : 0; }

class StripLayout : public testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { register_host(); }
};

void expect_first_strip_layout(int32_t width, StageForm form) {
  const StageFormLimit limit(form);
  const TestBitmap bitmap =
      make_bgr(width, 16, [width](int32_t x, int32_t y) { return checker_with_edge(width, x, y); });
  OpenJob job(bitmap);
  XDLPROGRESS progress{};
  ASSERT_EQ(job.write_rows(bitmap, 0, 16, &progress), XDL_BLOCK_OK);

  const JPGSTATE record = job.record();
  ASSERT_EQ(record.stages.form, form);
  const int32_t mcus = (width + 15) / 16;
  ASSERT_EQ(record.mcus_per_row, mcus);
  const int32_t luma_pitch = 16 * mcus, chroma_pitch = 8 * mcus;
  const std::vector<uint8_t> strip_y = job.buffer(&JPGSTATE::strip_y, static_cast<size_t>(16 * luma_pitch));
  const int32_t copied_from = form == StageForm::reference ? 0 : 16 * (width / 16);
  for (int32_t r = 0; r < 16; ++r) {
    for (int32_t c = copied_from; c < luma_pitch; ++c) {
      const uint8_t expected = c < width ? luma_of(checker_with_edge(width, c, r)) : 0;
      ASSERT_EQ(strip_y[static_cast<size_t>(r * luma_pitch + c)], expected) << "row " << r << " column " << c;
    }
  }

  // The last chroma sample averages red over blue (Cb 84 and 255, Cr 255 and
  // 107) from one column only; every other sample is neutral.
  const int32_t samples = (width + 1) / 2;
  const std::vector<uint8_t> chroma = job.buffer(&JPGSTATE::strip_cb, static_cast<size_t>(16 * chroma_pitch));
  ASSERT_EQ(record.strip_cr, record.strip_cb + 8 * chroma_pitch);
  for (int32_t plane = 0; plane < 2; ++plane) {
    const uint8_t edge = plane == 0 ? (84 + 255) / 2 : (255 + 107) / 2;
    for (int32_t r = 0; r < 8; ++r) {
      for (int32_t c = 0; c < chroma_pitch; ++c) {
        const uint8_t expected = c < samples - 1 ? 128 : c == samples - 1 ? edge : 0;
        ASSERT_EQ(chroma[static_cast<size_t>((plane * 8 + r) * chroma_pitch + c)], expected)
            << (plane == 0 ? "Cb" : "Cr") << " row " << r << " column " << c;
      }
    }
  }
}

TEST_P(StripLayout, FirstStripOfAColourImage) {
  std::vector<StageForm> forms = simd_forms_here();
  forms.insert(forms.begin(), StageForm::reference);
  for (StageForm form : forms) {
    SCOPED_TRACE(static_cast<int>(form));
    expect_first_strip_layout(GetParam(), form);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, StripLayout, testing::Values(1, 17, 33),
                         [](const auto& test) { return "width" + std::to_string(test.param); });

}  // namespace
