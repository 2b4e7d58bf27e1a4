// The block paths' entry points that take a quantiser table by its row (as
// the strip walk hands on JOBSTAGES::quant_mul and quant_half): each finds
// the table in the row and calls the form that takes the table. Compiled
// plainly, so that the AVX2 forms stay behind their CPU check.
#include "coding/fdct_avx2.h"
#include "coding/fdct_sse2.h"
#include "coding/quantize_fast.h"

uint64_t fdct_quantize_8x8(const uint8_t* source, int32_t pitch, const int16_t* room, const int16_t* /* unused */,
                           int16_t* out) {
  return fdct_quantize_8x8(source, pitch, quant_table_in(room), out);
}

void fdct_quantize_8x8_pair_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* room,
                                 const int16_t* /* unused */, int16_t* out, uint64_t* masks) {
  fdct_quantize_8x8_pair_avx2(a, b, pitch, quant_table_in(room), out, masks);
}

void fdct_quantize_8x8_pair_zigzag_avx2(const uint8_t* a, const uint8_t* b, int32_t pitch, const int16_t* room,
                                        const int16_t* /* unused */, int16_t* out, uint64_t* masks) {
  fdct_quantize_8x8_pair_zigzag_avx2(a, b, pitch, quant_table_in(room), out, masks);
}
