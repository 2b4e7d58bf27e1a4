/*
 * Turns a single sample of a TIFF row into an 8-bit level, or hands it back as a raw unsigned
 * number. level chooses the path by the encoding's kind: integers go through raw and
 * scale_unsigned, floating point through real and then a mapping from low..high. raw and real
 * locate the sample from its index alone, so calls are independent and may come in any order. The
 * widths they rely on are those sample_encoding_supported accepts.
 */
#include "host/readers/tiff_samples.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kvhost {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are read in little-endian machine order");

// A whole-byte sample in the machine's (little-endian) order.
uint64_t bytes_at(const uint8_t* p, unsigned count) {
  // Starts from the last byte, the most significant one: bytes 34 12 give 0x1234.
  uint64_t value = 0;
  for (unsigned i = count; i-- > 0;) value = value << 8 | p[i];
  return value;
}

// count bits from bit offset `bit` of a row packed from the high bit.
uint64_t bits_at(const uint8_t* row, uint64_t bit, unsigned count) {
  uint64_t value = 0;
  while (count > 0) {
    const unsigned offset = static_cast<unsigned>(bit % 8);
    const unsigned take = count < 8 - offset ? count : 8 - offset;
    const unsigned byte = row[bit / 8];
    // Takes what is left of the current byte, at most count bits, and appends it below the bits
    // already gathered. Twelve bits from bit 4 of AB CD take B, then CD, giving 0xBCD.
    value = value << take | ((byte >> (8 - offset - take)) & ((1u << take) - 1));
    bit += take;
    count -= take;
  }
  return value;
}

// n-bit unsigned v to 0..255, rounded. Beyond 32 bits only the top 32
// count: the rest is far below one step of the output.
uint8_t scale_unsigned(uint64_t v, unsigned bits) {
  if (bits > 32) {
    v >>= bits - 32;
    bits = 32;
  }
  // v is below 2^32 here, so v * 255 cannot overflow. Adding max / 2 rounds to nearest: at 16
  // bits, 128 gives 0 and 129 gives 1.
  const uint64_t max = (uint64_t{1} << bits) - 1;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

}  // namespace

bool sample_encoding_supported(const SampleEncoding& e) {
  // These widths are whole bytes, which lets real step by bits / 8. For integers, at least 1 bit
  // keeps the divisor in scale_unsigned above zero.
  if (e.kind == SampleKind::floating_point) return e.bits == 16 || e.bits == 24 || e.bits == 32 || e.bits == 64;
  return e.bits >= 1 && e.bits <= 64;
}

double half_to_double(uint16_t bits) {
  const bool negative = (bits & 0x8000) != 0;
  const int exponent = (bits >> 10) & 0x1F;
  const int fraction = bits & 0x3FF;
  double value = 0;
  if (exponent == 0) {
    value = std::ldexp(fraction, -24);  // subnormal
  } else if (exponent == 0x1F) {
    value = fraction == 0 ? HUGE_VAL : NAN;
  } else {
    // Adds the implicit leading 1 as 1024, so 25 is the bias 15 plus the 10 fraction bits: 0x3C00
    // gives 1024 * 2^-10 = 1.
    value = std::ldexp(fraction + 1024, exponent - 25);
  }
  return negative ? -value : value;
}

double float24_to_double(uint32_t bits) {
  const bool negative = (bits & 0x800000) != 0;
  const int exponent = (bits >> 16) & 0x7F;
  const int fraction = static_cast<int>(bits & 0xFFFF);
  double value = 0;
  if (exponent == 0) {
    value = std::ldexp(fraction, -62 - 16);
  } else if (exponent == 0x7F) {
    value = fraction == 0 ? HUGE_VAL : NAN;
  } else {
    value = std::ldexp(fraction + 65536, exponent - 63 - 16);
  }
  return negative ? -value : value;
}

uint64_t SampleReader::raw(const uint8_t* row, size_t index) const {
  const unsigned bits = encoding_.bits;
  if (bits % 8 == 0) return bytes_at(row + index * (bits / 8), bits / 8);
  return bits_at(row, uint64_t{index} * bits, bits);
}

double SampleReader::real(const uint8_t* row, size_t index) const {
  const uint8_t* p = row + index * (encoding_.bits / 8);
  switch (encoding_.bits) {
    case 16: return half_to_double(static_cast<uint16_t>(bytes_at(p, 2)));
    case 24: return float24_to_double(static_cast<uint32_t>(bytes_at(p, 3)));
    case 32: {
      float value = 0;
      std::memcpy(&value, p, 4);
      return value;
    }
    default: {
      double value = 0;
      std::memcpy(&value, p, 8);
      return value;
    }
  }
}

uint8_t SampleReader::level(const uint8_t* row, size_t index) const {
  const unsigned bits = encoding_.bits;
  switch (encoding_.kind) {
    case SampleKind::unsigned_integer: return scale_unsigned(raw(row, index), bits);
    // With 8 bits, -128 gives 0, 0 gives 128 and 127 gives 255.
    case SampleKind::signed_integer:
      // Two's complement: flipping the sign bit puts the range in order,
      // the most negative value first.
      return scale_unsigned(raw(row, index) ^ (uint64_t{1} << (bits - 1)), bits);
    case SampleKind::floating_point: {
      // Values outside low..high, infinities and NaN are settled by the two tests below, before
      // the cast, which is undefined for a value that does not fit.
      const double value = (real(row, index) - encoding_.low) / (encoding_.high - encoding_.low);
      if (!(value > 0)) return 0;  // NaN too
      if (value >= 1) return 255;
      return static_cast<uint8_t>(value * 255 + 0.5);
    }
  }
  return 0;
}

}  // namespace kvhost
