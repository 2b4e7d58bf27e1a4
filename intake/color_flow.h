// The 24-bit colour conversion of intake/color_fast.h as a flow graph over a
// register type V (Sse2 or Avx2, platform/simd_*.h), on 16-bit lanes holding
// one channel value each: every table entry is c * high + mulhi(c, low)
// (color_multipliers), and the three entries of a sample are summed and
// shifted as convert_row sums and shifts them.
//
// Only templates: a file instantiates them over its own V, so each form is
// compiled for its own instruction set.
#pragma once

#include <cstdint>

namespace color_flow {

enum Table { yb, yg, yr, cbb, cbg, cbr, crb, crg, crr };

// One table's entries of the channel values in c (the magnitude for a negative k).
template <class V>
inline typename V::reg term(typename V::reg c, Table table) {
  const ColorMultiplier m = color_multipliers[table];
  return V::add16(V::mullo16(c, V::splat16(static_cast<int16_t>(m.high))),
                  V::mulhi_u16(c, V::splat16(static_cast<int16_t>(m.low))));
}

// Y of grey pixels (red = green = blue = v).
template <class V>
inline typename V::reg grey_luma(typename V::reg v) {
  return V::template shift_right16<7>(V::add16(V::add16(term<V>(v, yr), term<V>(v, yg)), term<V>(v, yb)));
}

// Y, Cb and Cr of the pixels whose channels are in b, g and r.
template <class V>
inline void samples(typename V::reg b, typename V::reg g, typename V::reg r, typename V::reg& y, typename V::reg& cb,
             typename V::reg& cr) {
  const typename V::reg bias = V::splat16(128);
  y = V::template shift_right16<7>(V::add16(V::add16(term<V>(r, yr), term<V>(g, yg)), term<V>(b, yb)));
  cb = V::add16(V::template shift_right_signed16<7>(V::sub16(V::sub16(term<V>(b, cbb), term<V>(r, cbr)), term<V>(g, cbg))),
                bias);
  cr = V::add16(V::template shift_right_signed16<7>(V::sub16(V::sub16(term<V>(r, crr), term<V>(g, crg)), term<V>(b, crb))),
                bias);
}

// The samples of the pixels whose blue, green and red bytes are in
// channel[0..2], one register of bytes each, stored in the same order: the
// unpacks and the pack work per 128-bit half, which keeps the order.
template <class V>
inline void store_samples(const typename V::reg (&channel)[3], uint8_t* y_out, uint8_t* cb_out, uint8_t* cr_out) {
  using reg = typename V::reg;
  const reg zero = V::zero();
  reg y0, cb0, cr0, y1, cb1, cr1;
  samples<V>(V::unpacklo8(channel[0], zero), V::unpacklo8(channel[1], zero), V::unpacklo8(channel[2], zero), y0, cb0,
             cr0);
  samples<V>(V::unpackhi8(channel[0], zero), V::unpackhi8(channel[1], zero), V::unpackhi8(channel[2], zero), y1, cb1,
             cr1);
  V::store(y_out, V::pack_unsigned16(y0, y1));
  V::store(cb_out, V::pack_unsigned16(cb0, cb1));
  V::store(cr_out, V::pack_unsigned16(cr0, cr1));
}

}  // namespace color_flow
