// The choice of each job's stage forms: the KVJF_SIMD text, the limit it
// sets at process attach, and what a job begun under each limit runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "coding/huffman.h"
#include "intake/color.h"
#include "intake/color_simd.h"
#include "intake/strip.h"
#include "intake/strip_simd.h"
#include "job/process_state.h"
#include "platform/cpu_features.h"
#include "plugin/simd_override.h"
#include "plugin/stage_setup.h"
#include "stream/tables.h"
#include "tests/support/attach.h"
#include "tests/support/open_job.h"

using namespace testhost;

namespace {

struct TextCase {
  const char* name;
  std::optional<std::string> text;  // none: the variable is not set
  StageForm form;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class SimdText : public testing::TestWithParam<TextCase> {};

// An unset variable reaches the parser as a null pointer and an empty one as "", so the Unset and
// Empty cases go in by different ways though both give avx2.
TEST_P(SimdText, GivesTheHighestForm) {
  const TextCase& c = GetParam();
  EXPECT_EQ(stage_form_from_text(c.text ? c.text->c_str() : nullptr), c.form);
}

// Only the three words limit anything, in any case.
INSTANTIATE_TEST_SUITE_P(
    Texts, SimdText,
    testing::Values(TextCase{"Reference", "reference", StageForm::reference}, TextCase{"Sse2", "sse2", StageForm::sse2},
                    TextCase{"Avx2", "avx2", StageForm::avx2}, TextCase{"Unset", std::nullopt, StageForm::avx2},
                    TextCase{"Empty", "", StageForm::avx2}, TextCase{"UpperCase", "SSE2", StageForm::sse2},
                    TextCase{"MixedCase", "Reference", StageForm::reference},
                    TextCase{"Longer", "sse2x", StageForm::avx2}, TextCase{"Shorter", "refer", StageForm::avx2},
                    TextCase{"TrailingSpace", "reference ", StageForm::avx2},
                    TextCase{"Unknown", "neon", StageForm::avx2}),
    [](const testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

// The avx2 limit is the one case that depends on the machine: without AVX2 the choice drops to
// sse2, not to reference. The two lower limits are expected as they stand on every processor.
TEST(StageChoice, NeverAboveTheLimitNorAboveTheProcessor) {
  EXPECT_EQ(choose_stage_form(StageForm::reference), StageForm::reference);
  EXPECT_EQ(choose_stage_form(StageForm::sse2), StageForm::sse2);
  EXPECT_EQ(choose_stage_form(StageForm::avx2), cpu_has_avx2() ? StageForm::avx2 : StageForm::sse2);
}

// Null removes the variable. It changes only the environment; the limit follows at the next
// process attach.
void set_environment(const char* text) {
#if defined(_WIN32)
  // "NAME=" removes the variable.
  static std::string entry;
  // Null and "" both build "KVJF_SIMD=", so here an empty text removes the variable too.
  entry = std::string("KVJF_SIMD=") + (text == nullptr ? "" : text);
  _putenv(entry.c_str());
#else
  if (text == nullptr) {
    unsetenv("KVJF_SIMD");
  } else {
    // The 1 lets a new text replace an earlier one, which a test that sets the variable twice
    // relies on.
    setenv("KVJF_SIMD", text, 1);
  }
#endif
}

// The variable is read at process attach; the fixture attaches again without
// it, as every other test expects.
class SimdVariable : public testing::Test {
 protected:
  // Leaves the process detached, so that each test sets the variable first and then attaches
  // itself. A test body must also end detached, because TearDown attaches once more.
  void SetUp() override {
    register_host();
    ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
  }
  void TearDown() override {
    // Has to come before the attach, which would otherwise read the test's text and leave that
    // limit to later tests.
    set_environment(nullptr);
    ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  }
};

TEST_F(SimdVariable, ReadAtAttachHoldsEveryJob) {
  set_environment("reference");
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(stage_form_limit(), StageForm::reference);
  const TestBitmap b = make_bgr(8, 8, [](int32_t x, int32_t y) { return photo_like(x, y, 8, 8); });
  OpenJob job(b);
  ASSERT_TRUE(job.begun());
  EXPECT_EQ(job.record().stages.form, StageForm::reference);
  job.end();

  // The new text has no effect until a detach and a fresh attach; the limit then goes from
  // reference to sse2.
  set_environment("sse2");
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(stage_form_limit(), StageForm::sse2);
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
}

TEST_F(SimdVariable, WithoutItNothingIsLimited) {
  set_environment(nullptr);
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_ATTACH, nullptr));
  // This is the limit, not the form a job gets: it is avx2 even where the processor lacks AVX2,
  // and choose_stage_form does the lowering.
  EXPECT_EQ(stage_form_limit(), StageForm::avx2);
  ASSERT_TRUE(DllMain(test_instance, DLL_PROCESS_DETACH, nullptr));
}

// What a job begun under each limit runs, for each kind of bitmap.
struct JobCase {
  const char* name;
  uint16_t bits;
  bool grey_ramp;  // 8-bit: the identity grey palette
};
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

// Indices run along the diagonals, x + y reaching 19 + 8 = 27: 1 bit alternates 0 and 1, 4 bits
// wraps at 16 and so uses all 16 entries, 8 bits uses 0 to 27 without wrapping.
TestBitmap bitmap_for(const JobCase& c) {
  if (c.bits == 24) return make_bgr(20, 9, [](int32_t x, int32_t y) { return photo_like(x, y, 20, 9); });
  std::vector<RGBQUAD> palette = c.grey_ramp ? grey_palette(c.bits) : colour_palette(c.bits, 5);
  return make_indexed(20, 9, c.bits, palette, [&](int32_t x, int32_t y) { return (x + y) % (1 << c.bits); });
}

using ConvertRow = decltype(JOBSTAGES::convert_row);

// The converter expected under a limit of sse2 or avx2; reference is not handled here. Only 24-bit
// rows have an AVX2 converter, so palette and grey rows expect the SSE2 one under either limit.
ConvertRow fast_converter(const JobCase& c, StageForm form) {
  switch (c.bits) {
    case 1: return convert_palette_row_1bit_sse2;
    case 4: return convert_palette_row_4bit_sse2;
    case 8: return c.grey_ramp ? convert_grey_ramp_row_sse2 : convert_palette_row_8bit_sse2;
    default: return form == StageForm::avx2 ? convert_bgr_row_avx2 : convert_bgr_row_sse2;
  }
}

class JobStages : public testing::TestWithParam<JobCase> {
 protected:
  void SetUp() override { register_host(); }
};

// A new job is begun for each form, with the reference form tried first, and the functions its
// record holds are compared with the expected ones.
TEST_P(JobStages, FollowTheLimit) {
  const JobCase& c = GetParam();
  const TestBitmap b = bitmap_for(c);
  std::vector<StageForm> forms = simd_forms_here();
  forms.insert(forms.begin(), StageForm::reference);
  for (StageForm form : forms) {
    // Named and declared before the job, so it lives until the job is destroyed; a temporary would
    // be gone before the job begins.
    const StageFormLimit limit(form);
    OpenJob job(b);
    ASSERT_TRUE(job.begun());
    const JOBSTAGES stages = job.record().stages;
    // As an int, so that a failure message shows which form was being tried.
    const int level = static_cast<int>(form);
    EXPECT_EQ(stages.form, form) << level;
    if (form == StageForm::reference) {
      EXPECT_EQ(stages.convert_row, convert_row);
      EXPECT_EQ(stages.encode_strip, encode_strip);
    } else {
      EXPECT_EQ(stages.convert_row, fast_converter(c, form)) << level;
      EXPECT_EQ(stages.encode_strip, form == StageForm::avx2 ? encode_strip_avx2 : encode_strip_sse2) << level;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, JobStages,
                         testing::Values(JobCase{"Bgr24", 24, false}, JobCase{"Palette1", 1, false},
                                         JobCase{"Palette4", 4, false}, JobCase{"Palette8", 8, false},
                                         JobCase{"GreyRamp8", 8, true}),
                         [](const testing::TestParamInfo<JobCase>& p) { return std::string(p.param.name); });

// Code tables other than the ones the fast coder has built in: the strips go
// the reference way, the rows still the fast one.
TEST(StageChoice, CodesOtherThanTheBuiltInOnesKeepTheStripsOnTheReference) {
  auto job = std::make_unique<JPGSTATE>();
  // 16777216, the palette size a 24-bit job's record carries; with it the BGR row converter is
  // expected below.
  job->palette_size = 1 << 24;
  job->components = 3;
  job->width = 16;
  // Index 0 holds the luminance codes and index 1 the chrominance codes, for DC and AC alike.
  derive_huffman(dc_luma_bits, dc_luma_huffval, &job->huff_dc[0]);
  derive_huffman(dc_chroma_bits, dc_chroma_huffval, &job->huff_dc[1]);
  derive_huffman(ac_luma_bits, ac_luma_huffval, &job->huff_ac[0]);
  derive_huffman(ac_chroma_bits, ac_chroma_huffval, &job->huff_ac[1]);
  set_up_stages(job.get(), StageForm::sse2);
  // Shows that the unaltered tables do get the fast coder, so the change below can only come from
  // the one altered length.
  EXPECT_EQ(job->stages.encode_strip, encode_strip_sse2);
  // One chrominance AC code one longer.
  ++job->huff_ac[1].size[0x21];
  // Choosing again on the same record replaces the earlier choice.
  set_up_stages(job.get(), StageForm::sse2);
  EXPECT_EQ(job->stages.encode_strip, encode_strip);
  // Converting rows uses no code tables, so this half of the choice stays fast.
  EXPECT_EQ(job->stages.convert_row, convert_bgr_row_sse2);
}

}  // namespace
