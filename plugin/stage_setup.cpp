/*
 * Picks, once per job, the functions that convert rows, downsample chroma, code strips and flush
 * the end, and stores them in the job's stages, so that later calls go through pointers without
 * choosing again. The stage form is first capped by the processor and the caller's limit.
 * Arithmetic, palette, component count and code tables then decide each pointer, and the lookups
 * and quantiser tables the fast functions read are derived alongside.
 */
#include "plugin/stage_setup.h"

#include "coding/quantize_precise_sse2.h"
#include "coding/quantize_simd.h"
#include "coding/sparse_block_coder.h"
#include "intake/color.h"
#include "intake/color_precise.h"
#include "intake/color_precise_simd.h"
#include "intake/color_simd.h"
#include "intake/strip.h"
#include "intake/strip_precise.h"
#include "intake/strip_precise_simd.h"
#include "intake/strip_simd.h"
#include "platform/cpu_features.h"
#include "stream/bitsink.h"

namespace {

using ConvertRow = decltype(JOBSTAGES::convert_row);

// The converter of a 1-, 4- or 8-bit row through the job's palette lookups;
// null for 24-bit rows.
ConvertRow palette_converter(const JPGSTATE* job) {
  // The entry count stands for the depth; a 24-bit job carries 1 << 24 and falls to the default.
  switch (job->palette_size) {
    case 2:
      return convert_palette_row_1bit_sse2;
    case 16:
      return convert_palette_row_4bit_sse2;
    case 256:
      return convert_palette_row_8bit_sse2;
    default:
      return nullptr;
  }
}

ConvertRow fast_converter(const JPGSTATE* job, StageForm form) {
  // Tested before palette_converter, which would otherwise claim every 256-entry palette. The form
  // matters only for 24-bit rows.
  if (job->palette_size == 256 && is_grey_ramp(job->palette, 256, job->components)) return convert_grey_ramp_row_sse2;
  if (ConvertRow through_palette = palette_converter(job)) return through_palette;
  return form == StageForm::avx2 ? convert_bgr_row_avx2 : convert_bgr_row_sse2;
}

// The job's code tables are those the fast coder has built in (those of
// T.81 Annex K, as for every job).
bool uses_built_in_codes(const JPGSTATE* job) {
  return codes_match_coder_tables(&job->huff_dc[0], &job->huff_ac[0], 0) &&
         codes_match_coder_tables(&job->huff_dc[1], &job->huff_ac[1], 1);
}

}  // namespace

StageForm choose_stage_form(StageForm highest) {
  const StageForm best = cpu_has_avx2() ? StageForm::avx2 : StageForm::sse2;
  // Relies on the enumerators rising from reference through sse2 to avx2. A limit of avx2 on a
  // processor without it gives sse2; a limit of reference always wins.
  return highest < best ? highest : best;
}

void set_up_stages(JPGSTATE* job, StageForm form, Arithmetic arithmetic) {
  JOBSTAGES& stages = job->stages;
  stages.arithmetic = arithmetic;
  // The fast forms of both arithmetics take the chroma by row pairs (below);
  // the reference forms read the whole chroma planes.
  stages.downsample_waiting = nullptr;
  if (arithmetic == Arithmetic::precise) {
    stages.form = form;
    // The reference coder is the starting choice and stays unless the code tables match further
    // down.
    stages.encode_strip = encode_strip_precise;
    stages.final_flush = final_flush_padded;
    if (form == StageForm::reference) {
      stages.convert_row = convert_row_precise;
      return;
    }
    // The palette converters are the same functions in both arithmetics; what differs is the
    // lookups derived here.
    derive_palette_lookups(job->palette, job->palette_size, &stages.palette, Arithmetic::precise);
    derive_precise_quant_table(job->qtable[0], &stages.precise_quant[0]);
    derive_precise_quant_table(job->qtable[1], &stages.precise_quant[1]);
    const ConvertRow through_palette = palette_converter(job);
    const ConvertRow bgr = form == StageForm::avx2 ? convert_bgr_row_precise_avx2 : convert_bgr_row_precise_sse2;
    stages.convert_row = through_palette != nullptr ? through_palette : bgr;
    // Overrides the palette converter just chosen. The size test comes first, so is_grey_ramp is
    // asked only about a full 256-entry palette.
    if (job->palette_size == 256 && is_grey_ramp(job->palette, 256, job->components)) {
      stages.convert_row = convert_grey_ramp_row_precise;
    }
    if (uses_built_in_codes(job)) {
      stages.encode_strip = form == StageForm::avx2 ? encode_strip_precise_avx2 : encode_strip_precise_sse2;
    }
    if (job->components == 3) {
      stages.downsample_waiting =
          form == StageForm::avx2 ? downsample_waiting_chroma_precise_avx2 : downsample_waiting_chroma_precise_sse2;
    }
    return;
  }
  stages.form = form;
  stages.final_flush = final_flush;
  if (form == StageForm::reference) {
    stages.convert_row = convert_row;
    stages.encode_strip = encode_strip;
    return;
  }
  derive_palette_lookups(job->palette, job->palette_size, &stages.palette);
  stages.convert_row = fast_converter(job, form);

  derive_quant_reciprocals(job->qtable[0], stages.quant_mul[0]);
  derive_quant_reciprocals(job->qtable[1], stages.quant_mul[1]);
  // Leaving here keeps downsample_waiting null, as the reference coder needs, since it reads whole
  // chroma planes. The fast row converter stays in use.
  if (!uses_built_in_codes(job)) {
    stages.encode_strip = encode_strip;
    return;
  }
  stages.encode_strip = form == StageForm::avx2 ? encode_strip_avx2 : encode_strip_sse2;
  // Both fast forms share the SSE2 downsampler in classic arithmetic; a grey job has no chroma and
  // keeps null.
  if (job->components == 3) stages.downsample_waiting = downsample_waiting_chroma_sse2;
}
