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

// The coding steps, each coefficient taken through `value` (the quantiser,
// or nothing for coefficients already quantised) just before it is coded,
// and left in block quantised.
template <class Value>
void code_steps(int32_t* block, Value value, const HUFFENC* dc_table, const HUFFENC* ac_table, int32_t* predictor,
                JPGSTATE* job) {
  const int32_t dc = value(block[0], 0);
  const int32_t diff = dc - *predictor;
  *predictor = dc;
  block[0] = diff;
  const int32_t dc_size = size_category(diff);
  put_symbol(job, dc_table, dc_size);
  if (dc_size > 0) put_bits(job, additional_bits(diff), dc_size);

  int run = 0;
  for (int i = 1; i < 64; ++i) {
    const int k = zigzag_order[i];
    const int32_t v = value(block[k], i);
    block[k] = v;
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

}  // namespace

int encode_block(int32_t* block, const uint8_t* qtable, const HUFFENC* dc_table,
                 const HUFFENC* ac_table, int32_t* predictor, JPGSTATE* job) {
  fdct_8x8(block);
  const auto quantized = [qtable](int32_t c, int i) { return quantize(c, qtable[i]); };
  code_steps(block, quantized, dc_table, ac_table, predictor, job);
  return 0;
}

int encode_block_precise(int32_t* block, const uint8_t* qtable, const HUFFENC* dc_table, const HUFFENC* ac_table,
                         int32_t* predictor, JPGSTATE* job) {
  fdct_8x8_precise(block);
  // The transform leaves eight times the coefficients: divide by 8q.
  const auto quantized = [qtable](int32_t c, int i) { return quantize(c, 8u * qtable[i]); };
  code_steps(block, quantized, dc_table, ac_table, predictor, job);
  return 0;
}

void code_coefficients(int32_t* block, const HUFFENC* dc_table, const HUFFENC* ac_table, int32_t* predictor,
                       JPGSTATE* job) {
  const auto as_they_are = [](int32_t c, int) { return c; };
  code_steps(block, as_they_are, dc_table, ac_table, predictor, job);
}
