// TIFF samples of any layout libtiff hands over, read one at a time as an
// 8-bit level: unsigned and signed integers of 1 to 64 bits scaled by their
// range, IEEE floating point of 16, 24, 32 or 64 bits mapped from a range
// (0..1 unless the file's SMinSampleValue/SMaxSampleValue say otherwise).
// libtiff's RGBA interface declines most of these, so they are unpacked
// here. Samples of 8, 16, 24, 32 and 64 bits come in the machine's byte
// order (libtiff swaps them); other depths are packed from the high bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvhost {

enum class SampleKind { unsigned_integer, signed_integer, floating_point };

struct SampleEncoding {
  uint16_t bits = 8;
  SampleKind kind = SampleKind::unsigned_integer;
  double low = 0.0;   // floating point: the value shown black (or no ink)
  double high = 1.0;  // and the value shown white (or full ink)
};

// True when the encoding is one read here: integers of 1..64 bits, floating
// point of 16, 24, 32 or 64.
bool sample_encoding_supported(const SampleEncoding& encoding);

class SampleReader {
 public:
  explicit SampleReader(const SampleEncoding& encoding) : encoding_(encoding) {}

  // Sample number index of a row (counting every sample of every pixel
  // along it), as 0..255.
  uint8_t level(const uint8_t* row, size_t index) const;
  // The same sample as an unsigned number (palette indices).
  uint64_t raw(const uint8_t* row, size_t index) const;

 private:
  double real(const uint8_t* row, size_t index) const;

  SampleEncoding encoding_;
};

// IEEE half precision and the 24-bit floating point of Adobe's TIFF notes
// (sign, 7-bit exponent biased by 63, 16-bit fraction), as doubles.
double half_to_double(uint16_t bits);
double float24_to_double(uint32_t bits);

}  // namespace kvhost
