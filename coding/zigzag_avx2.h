// Storing the quantised rows of two blocks (block a in the low 128-bit half
// of each register, b in the high half) with their non-zero flags, as they
// are or gathered into zigzag order, for the AVX2 transforms of both
// arithmetics. Included inside an AVX2 region (platform/form_avx2_begin.h),
// after coding/zigzag.h, which comes before the region.
#pragma once

#include <cstdint>
#include <immintrin.h>

#include "coding/zigzag.h"
#include "platform/isa_form.h"

inline namespace KVJF_FORM {
namespace zigzag_avx2 {

// The zigzag sequence of T.81 Figure A.6 by groups: group g holds positions
// 8g..8g+7, drawn from several coefficient rows. The rows of a group are
// split into sets whose columns do not overlap; a set's rows are merged by
// word blends (each row keeps its coefficients in their columns), and one
// byte shuffle per set then puts them in their lanes of the group and zeros
// elsewhere. 18 sets for the 36 (group, row) pairs: 18 shuffles, 10 ors and
// 18 blends (whose second operand can come from memory) instead of a
// shuffle per pair and 28 ors, and fewer rows needed in registers at once.
struct ZigzagSet {
  int count;        // rows in the set
  uint8_t row[4];   // the rows, the first the blends' base
  uint8_t take[4];  // for row[k] (k >= 1), the blend's word mask: the columns it gives
};

struct ZigzagGroup {
  int count;  // sets in the group
  ZigzagSet set[3];
};

struct ZigzagPlan {
  ZigzagGroup group[8];
  // Per group and set, a shuffle of a set's merged row (16 bytes, repeated
  // for the high half): whole 32-byte rows, so that the shuffle reads its
  // control straight from the table.
  alignas(32) uint8_t shuffle[8][3][32];
};

constexpr ZigzagPlan make_zigzag_plan() {
  ZigzagPlan plan{};
  for (int g = 0; g < 8; ++g) {
    ZigzagGroup& group = plan.group[g];
    int columns_of_set[3] = {};
    for (int r = 0; r < 8; ++r) {
      int columns = 0;  // of row r in this group
      for (int j = 0; j < 8; ++j) {
        const int k = zigzag_order[8 * g + j];
        if (k / 8 == r) columns |= 1 << (k % 8);
      }
      if (columns == 0) continue;
      int s = 0;
      while (s < group.count && (columns_of_set[s] & columns) != 0) ++s;
      if (s == group.count) ++group.count;  // three sets suffice for every group
      ZigzagSet& set = group.set[s];
      set.row[set.count] = static_cast<uint8_t>(r);
      set.take[set.count] = static_cast<uint8_t>(columns);
      ++set.count;
      columns_of_set[s] |= columns;
    }
    for (int s = 0; s < group.count; ++s) {
      for (int j = 0; j < 8; ++j) {
        const int k = zigzag_order[8 * g + j];
        bool here = false;
        for (int i = 0; i < group.set[s].count; ++i) here = here || group.set[s].row[i] == k / 8;
        for (int half = 0; half < 2; ++half) {
          plan.shuffle[g][s][16 * half + 2 * j] = static_cast<uint8_t>(here ? 2 * (k % 8) : 0x80);
          plan.shuffle[g][s][16 * half + 2 * j + 1] = static_cast<uint8_t>(here ? 2 * (k % 8) + 1 : 0x80);
        }
      }
    }
  }
  return plan;
}
inline constexpr ZigzagPlan zigzag_plan = make_zigzag_plan();

// Set S of group G: its rows merged and shuffled into their lanes.
template <int G, int S, int K = 1>
inline __m256i merged_set(__m256i merged, const __m256i (&q)[8]) {
  constexpr ZigzagSet set = zigzag_plan.group[G].set[S];
  if constexpr (K < set.count) {
    constexpr int take = set.take[K];  // a constant expression: the blend takes it as an immediate
    return merged_set<G, S, K + 1>(_mm256_blend_epi16(merged, q[set.row[K]], take), q);
  } else {
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(zigzag_plan.shuffle[G][S]));
    return _mm256_shuffle_epi8(merged, shuffle);
  }
}

template <int G, int S = 0>
inline __m256i zigzag_group_of(const __m256i (&q)[8]) {
  const __m256i part = merged_set<G, S>(q[zigzag_plan.group[G].set[S].row[0]], q);
  if constexpr (S + 1 < zigzag_plan.group[G].count) {
    return _mm256_or_si256(part, zigzag_group_of<G, S + 1>(q));
  } else {
    return part;
  }
}

// Group g (of both blocks) gathered from the rows, one group at a time so
// that few registers are live (on i686 there are eight).
inline __m256i zigzag_group(const __m256i (&q)[8], int g) {
  switch (g) {
    case 0: return zigzag_group_of<0>(q);
    case 1: return zigzag_group_of<1>(q);
    case 2: return zigzag_group_of<2>(q);
    case 3: return zigzag_group_of<3>(q);
    case 4: return zigzag_group_of<4>(q);
    case 5: return zigzag_group_of<5>(q);
    case 6: return zigzag_group_of<6>(q);
    default: return zigzag_group_of<7>(q);
  }
}

// Stores eight rows of both blocks (a's to out, b's to out + 64), row i
// from row_of(i), and returns their non-zero flags, bit 8i + j for lane j of
// row i.
template <class RowOf>
inline void store_with_masks(RowOf row_of, int16_t* out, uint64_t* masks) {
  // Per pair of rows, 16 flags of a's in the low half, 16 of b's in the high one.
  uint32_t nonzero[4];
#pragma GCC unroll 4
  for (int r = 0; r < 8; r += 2) {
    const __m256i q0 = row_of(r);
    const __m256i q1 = row_of(r + 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), _mm256_castsi256_si128(q0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * (r + 1)), _mm256_castsi256_si128(q1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * r), _mm256_extracti128_si256(q0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * (r + 1)), _mm256_extracti128_si256(q1, 1));
    // Each half packs its two rows into 16 bytes; saturation keeps non-zero non-zero.
    const __m256i packed = _mm256_packs_epi16(q0, q1);
    nonzero[r / 2] = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(packed, _mm256_setzero_si256())));
  }
  // Joined in 32-bit halves: no 64-bit shifts through register pairs on i686.
  const uint32_t a_low = (nonzero[0] & 0xFFFFu) | nonzero[1] << 16, a_high = (nonzero[2] & 0xFFFFu) | nonzero[3] << 16;
  const uint32_t b_low = nonzero[0] >> 16 | (nonzero[1] & 0xFFFF0000u), b_high = nonzero[2] >> 16 | (nonzero[3] & 0xFFFF0000u);
  masks[0] = static_cast<uint64_t>(a_high) << 32 | a_low;
  masks[1] = static_cast<uint64_t>(b_high) << 32 | b_low;
}

}  // namespace zigzag_avx2
}  // namespace KVJF_FORM
