// The header segments that open a stream and the trailer that closes it.
#include "stream/header.h"

#include <bit>
#include <cstring>

#include "job/report_error.h"
#include "stream/bitsink.h"
#include "stream/tables.h"

static_assert(std::endian::native == std::endian::little,
              "the header builder stores 16-bit fields in little-endian order, then swaps them");

namespace {

// The double nearest to 1/39.37: an inch taken as 1/39.37 metre.
constexpr double inches_per_metre = 0.025400050800101603;

// Stores a 16-bit field the way the stream wants it: machine order, swapped.
void put16(uint8_t* at, uint16_t value) {
  // The byte copy lets a field sit at an odd offset, as the height at 25 does. 67 is stored as 43
  // 00 and leaves the swap as 00 43.
  std::memcpy(at, &value, 2);
  swap16(at);
}

// SOI, APP0 and SOF0: 30 + 3 * components bytes.
uint32_t assemble_frame_start(uint8_t* out, const JPGSTATE* job, const BITMAPINFOHEADER* info) {
  // The APP0 length of 16 counts itself but not its marker, so the segment ends at offset 19 and
  // SOF0 starts at 20. The last byte here, 1, makes the two densities that follow dots per inch.
  static constexpr uint8_t soi_app0_start[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F',
                                               'I',  'F',  0x00, 0x01, 0x02, 0x01};
  std::memcpy(out, soi_app0_start, sizeof soi_app0_start);
  put16(out + 14, density_dpi(info->biXPelsPerMeter));
  put16(out + 16, density_dpi(info->biYPelsPerMeter));
  out[18] = 0;  // no thumbnail
  out[19] = 0;
  out[20] = 0xFF;
  out[21] = 0xC0;
  // 17 for three components, 11 for one; the marker is not counted.
  put16(out + 22, static_cast<uint16_t>(8 + 3 * job->components));
  out[24] = 8;
  put16(out + 25, static_cast<uint16_t>(info->biHeight));
  put16(out + 27, static_cast<uint16_t>(info->biWidth));
  out[29] = static_cast<uint8_t>(job->components);
  uint8_t* spec = out + 30;
  if (job->components == 1) {
    spec[0] = 1;
    spec[1] = 0x11;
    spec[2] = 0;
  } else {
    for (int i = 0; i < 3; ++i) {
      spec[3 * i] = static_cast<uint8_t>(i + 1);
      // 0x22 gives the first component two samples each way for each one of the others. The byte
      // after it selects the quantisation table: 0 for the first component, 1 for the other two.
      spec[3 * i + 1] = i == 0 ? 0x22 : 0x11;
      spec[3 * i + 2] = i == 0 ? 0 : 1;
    }
  }
  return 30u + 3u * job->components;
}

void write_dqt(const JPGSTATE* job, int table) {
  uint8_t segment[69] = {0xFF, 0xDB};
  put16(segment + 2, 67);
  segment[4] = static_cast<uint8_t>(table);
  // The table is copied as it stands because base_qtable, and so its scaled copy, is already in
  // zigzag order.
  std::memcpy(segment + 5, job->qtable[table], 64);
  host_write(job, segment, sizeof segment);
}

void write_dht(const JPGSTATE* job, uint8_t class_and_id, const uint8_t* bits,
               const uint8_t* huffval, uint16_t huffval_count) {
  uint8_t segment[21] = {0xFF, 0xC4};
  // 31 for the 12 symbols of a DC table, 181 for the 162 of an AC table. The symbols follow in a
  // write of their own but belong to this length.
  put16(segment + 2, static_cast<uint16_t>(3 + 16 + huffval_count));
  segment[4] = class_and_id;
  std::memcpy(segment + 5, bits + 1, 16);
  host_write(job, segment, sizeof segment);
  host_write(job, huffval, huffval_count);
}

void write_sos(const JPGSTATE* job) {
  static constexpr uint8_t grey[10] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
  // Components 2 and 3 select DC and AC table 1 (0x11), so both chrominance DHT segments must
  // precede this one.
  static constexpr uint8_t colour[14] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
                                         0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
  if (job->components == 1) {
    host_write(job, grey, sizeof grey);
  } else {
    host_write(job, colour, sizeof colour);
  }
}

}  // namespace

void swap16(void* field) {
  auto* bytes = static_cast<uint8_t*>(field);
  const uint8_t first = bytes[0];
  bytes[0] = bytes[1];
  bytes[1] = first;
}

int32_t round_half_up(double x) {
  const auto truncated = static_cast<int32_t>(x);
  return x - truncated >= 0.5 ? truncated + 1 : truncated;
}

// 2835 pixels per metre gives 72.009, stored as 72; 11811 gives 300. The product is about a
// fortieth of the input, so it fits the int32_t that round_half_up converts to.
uint16_t density_dpi(int32_t pels_per_metre) {
  // The field keeps the low 16 bits of the rounded product.
  return static_cast<uint16_t>(
      static_cast<uint32_t>(round_half_up(static_cast<double>(pels_per_metre) * inches_per_metre)));
}

void scale_qtables(JPGSTATE* job, uint32_t quality) {
  uint32_t q = quality;
  // Comes before the scale is worked out, which divides by q.
  if (q == 0) q = 1;
  if (q > 100) q = 100;  // negative qualities, seen as unsigned, land here too
  const uint32_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < 64; ++i) {
      // At quality 75 the scale is 50, and a base value of 16 becomes 850 / 100 = 8. At 100 the
      // scale is 0, each quotient is 0, and the lower limit turns it into a step of 1.
      uint32_t v = (base_qtable[t][i] * scale + 50) / 100;
      if (v > 255) v = 255;
      if (v < 1) v = 1;
      job->qtable[t][i] = static_cast<uint8_t>(v);
    }
  }
}

void write_header(JPGSTATE* job, const BITMAPINFOHEADER* bitmap_info, int32_t quality,
                  const char* output_name) {
  uint8_t frame_start[39];
  const uint32_t length = assemble_frame_start(frame_start, job, bitmap_info);
  if (host_write(job, frame_start, length) != static_cast<int32_t>(length)) {
    report_error(XDL_ERR_HEADER_SHORT, output_name);
  }

  // Must run before write_dqt, which copies the scaled tables out of the job.
  scale_qtables(job, static_cast<uint32_t>(quality));
  const bool colour = job->components != 1;
  write_dqt(job, 0);
  if (colour) write_dqt(job, 1);

  write_dht(job, 0x00, dc_luma_bits, dc_luma_huffval, sizeof dc_luma_huffval);
  if (colour) write_dht(job, 0x01, dc_chroma_bits, dc_chroma_huffval, sizeof dc_chroma_huffval);
  write_dht(job, 0x10, ac_luma_bits, ac_luma_huffval, sizeof ac_luma_huffval);
  if (colour) write_dht(job, 0x11, ac_chroma_bits, ac_chroma_huffval, sizeof ac_chroma_huffval);

  write_sos(job);
}

void write_trailer(JPGSTATE* job) {
  static constexpr uint8_t eoi[2] = {0xFF, 0xD9};
  static constexpr uint8_t closing[2] = {0x02, 0x00};
  host_write(job, eoi, sizeof eoi);
  host_write(job, closing, sizeof closing);
}
