// One block into the scan: DCT, quantisation in zigzag order, the DC
// difference and the AC run/size symbols with ZRL and EOB (T.81 F.1.2).
#include "coding/encode_block.h"

#include "coding/fdct.h"
#include "coding/quantize.h"
#include "coding/zigzag.h"
#include "stream/bitsink.h"

namespace {

constexpr int zrl = 0xF0;
constexpr int eob = 0x00;

void put_symbol(JPGSTATE* job, const HUFFENC* table, int symbol) {
  put_bits(job, table->code[symbol], table->size[symbol]);
}

}  // namespace

int encode_block(int32_t* block, const uint8_t* qtable, const HUFFENC* dc_table,
                 const HUFFENC* ac_table, int32_t* predictor, JPGSTATE* job) {
  fdct_8x8(block);
  for (int i = 0; i < 64; ++i) {
    const int k = zigzag_order[i];
    block[k] = quantize(block[k], qtable[i]);
  }
  code_coefficients(block, dc_table, ac_table, predictor, job);
  return 0;
}

void code_coefficients(int32_t* block, const HUFFENC* dc_table, const HUFFENC* ac_table, int32_t* predictor,
                       JPGSTATE* job) {
  const int32_t diff = block[0] - *predictor;
  *predictor = block[0];
  block[0] = diff;
  const int32_t dc_size = size_category(diff);
  put_symbol(job, dc_table, dc_size);
  if (dc_size > 0) put_bits(job, additional_bits(diff), dc_size);

  int run = 0;
  for (int i = 1; i < 64; ++i) {
    const int32_t v = block[zigzag_order[i]];
    if (v == 0) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16) put_symbol(job, ac_table, zrl);
    const int32_t s = size_category(v);
    put_symbol(job, ac_table, run * 16 + s);
    put_bits(job, additional_bits(v), s);
    run = 0;
  }
  if (run > 0) put_symbol(job, ac_table, eob);
}
