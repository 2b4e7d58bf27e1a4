/*
 * Builds BMP, PNM and PNG files in memory from a Picture, so that tests can feed the host chosen
 * variants of each format. bmp_file and pnm_file lay out the bytes by hand, while png_file drives
 * libpng, whose output png_append collects in a vector. In bmp_file the pixels are encoded before
 * the headers, because the headers state their size. with_pixel_data, put32 and put16 alter a
 * finished BMP, and write_file and read_file move bytes to and from disk.
 */
#include "tests/host/support/image_files.h"

#include <png.h>

#include <fstream>
#include <stdexcept>

namespace hosttest {
namespace {

void append16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void append32(Bytes& b, uint32_t v) {
  append16(b, v & 0xFFFF);
  append16(b, v >> 16);
}

// Pads rows to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4
// words, so the stride is 16 bytes, the last one padding.
uint32_t stride_of(int width, int bits) { return ((uint32_t(bits) * uint32_t(width) + 31) / 32) * 4; }

// A channel level scaled into a mask's bits.
uint32_t into_mask(uint8_t level, uint32_t mask) {
  // Without this, the loop below would find no set bit to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint64_t maximum = mask >> shift;
  // Rounds to the nearest value; the mask's bits must be contiguous. Mask 0x7C00 has shift 10 and
  // maximum 31, so level 128 gives (3968 + 127) / 255 = 16, stored as 0x4000.
  return static_cast<uint32_t>((level * maximum + 127) / 255) << shift;
}

// The row starts zeroed because the 1-bit and 4-bit cases OR several pixels into one byte, and
// because the padding and the fourth byte of plain 32-bit pixels are not written later.
Bytes packed_row(const Picture& p, int y, const BmpSpec& spec) {
  Bytes row(stride_of(p.width, spec.bits), 0);
  std::array<uint32_t, 3> masks = spec.masks;
  if (spec.compression == BmpCompression::rgb && spec.bits == 16) masks = {0x7C00, 0x03E0, 0x001F};
  for (int x = 0; x < p.width; ++x) {
    switch (spec.bits) {
      // The leftmost pixel takes the highest bit: x = 10 goes to bit 5 of byte 1. Indices must fit
      // the pixel size, or they could spill into a neighbour's bits.
      case 1: row[x / 8] |= static_cast<uint8_t>(p.index(x, y) << (7 - x % 8)); break;
      case 4: row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? p.index(x, y) << 4 : p.index(x, y)); break;
      case 8: row[x] = p.index(x, y); break;
      case 24:
      case 32: {
        const Rgb c = p.at(x, y);
        const size_t at = static_cast<size_t>(x) * (spec.bits / 8);
        if (spec.compression == BmpCompression::bitfields) {
          const uint32_t v = into_mask(c.r, masks[0]) | into_mask(c.g, masks[1]) | into_mask(c.b, masks[2]);
          for (int k = 0; k < 4; ++k) row[at + k] = static_cast<uint8_t>(v >> (8 * k));
        } else {
          row[at] = c.b;
          row[at + 1] = c.g;
          row[at + 2] = c.r;
        }
        break;
      }
      case 16: {
        const Rgb c = p.at(x, y);
        const uint32_t v = into_mask(c.r, masks[0]) | into_mask(c.g, masks[1]) | into_mask(c.b, masks[2]);
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      default: throw std::invalid_argument("bits");
    }
  }
  return row;
}

// Runs of equal indices as encoded runs, other stretches as absolute runs.
Bytes rle_row(const Picture& p, int y, bool four_bit) {
  Bytes out;
  int x = 0;
  while (x < p.width) {
    int run = 1;
    while (x + run < p.width && run < 255 && p.index(x + run, y) == p.index(x, y)) ++run;
    // Fewer than three pixels left at the end of the row must also become encoded runs, since an
    // absolute run cannot be that short. If those two differ, each gets its own run of 1.
    if (run >= 3 || p.width - x < 3) {
      const uint8_t v = p.index(x, y);
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(four_bit ? static_cast<uint8_t>(v << 4 | v) : v);
      x += run;
      continue;
    }
    int length = 3;  // an absolute run needs at least 3 pixels
    // Stops where three equal pixels begin, so that the next pass can encode them as a run:
    // indices 1 2 3 4 4 4 give an absolute run of 3, then a run of three 4s.
    while (x + length < p.width && length < 255 &&
           !(x + length + 2 < p.width && p.index(x + length, y) == p.index(x + length + 1, y) &&
             p.index(x + length, y) == p.index(x + length + 2, y))) {
      ++length;
    }
    // A zero in place of a run length is an escape. The values 0, 1 and 2 after it are commands,
    // such as the end of line below, hence the minimum length of 3.
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(length));
    Bytes data;
    for (int i = 0; i < length; ++i) {
      const uint8_t v = p.index(x + i, y);
      if (!four_bit) data.push_back(v);
      else if (i % 2 == 0) data.push_back(static_cast<uint8_t>(v << 4));
      else data.back() |= v;
    }
    // Absolute data takes an even number of bytes: five 4-bit pixels fill 3 bytes and get a
    // fourth.
    if (data.size() % 2 == 1) data.push_back(0);
    out.insert(out.end(), data.begin(), data.end());
    x += length;
  }
  out.push_back(0);
  out.push_back(0);  // end of line
  return out;
}

}  // namespace

// Overwrites existing bytes, low byte first. A field that runs past the end throws
// std::out_of_range instead of growing the file.
void put32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<uint8_t>(value >> (8 * k));
}
void put16(Bytes& bytes, size_t offset, uint16_t value) {
  bytes.at(offset) = static_cast<uint8_t>(value);
  bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

// Needs a header of at least 40 bytes, since in a shorter one offset 34 lies beyond the header.
// The headers and palette before the pixel offset are kept, and the file size at offset 2 is
// restated for the new data.
Bytes with_pixel_data(Bytes bmp, const Bytes& data) {
  const uint32_t offset = bmp[bmp_offset_pixels] | bmp[bmp_offset_pixels + 1] << 8 |
                          bmp[bmp_offset_pixels + 2] << 16 | uint32_t(bmp[bmp_offset_pixels + 3]) << 24;
  bmp.resize(offset);
  bmp.insert(bmp.end(), data.begin(), data.end());
  put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
  put32(bmp, 34, 0);
  return bmp;
}

Bytes bmp_file(const Picture& p, const BmpSpec& spec) {
  const bool rle = spec.compression == BmpCompression::rle8 || spec.compression == BmpCompression::rle4;
  Bytes pixels;
  for (int i = 0; i < p.height; ++i) {
    const int y = spec.top_down ? i : p.height - 1 - i;
    const Bytes row = rle ? rle_row(p, y, spec.compression == BmpCompression::rle4) : packed_row(p, y, spec);
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  if (rle) {
    pixels.back() = 1;  // the last end of line becomes the end of the bitmap
  }

  Bytes info;
  const bool core = spec.header_size == 12;
  // After a 40-byte header the masks are 12 extra bytes that also push the pixel data back; larger
  // headers hold them inside, directly after their first 40 bytes.
  const bool masks_after = spec.header_size == 40 && spec.compression == BmpCompression::bitfields;
  if (core) {
    append32(info, 12);
    append16(info, static_cast<uint32_t>(p.width));
    append16(info, static_cast<uint32_t>(p.height));
    append16(info, 1);
    append16(info, spec.bits);
  } else {
    append32(info, spec.header_size);
    append32(info, static_cast<uint32_t>(p.width));
    append32(info, static_cast<uint32_t>(spec.top_down ? -p.height : p.height));
    append16(info, 1);
    append16(info, spec.bits);
    append32(info, static_cast<uint32_t>(spec.compression));
    append32(info, static_cast<uint32_t>(pixels.size()));
    append32(info, 2835);
    append32(info, 2835);
    append32(info, static_cast<uint32_t>(p.palette.size()));
    append32(info, 0);
    for (uint32_t m : spec.masks) {
      if (masks_after || spec.header_size > 40) append32(info, m);
    }
    info.resize(spec.header_size + (masks_after ? 12 : 0), 0);
  }
  // The 12-byte header goes with 3-byte palette entries, the others with 4-byte ones.
  for (const Rgb& c : p.palette) {
    if (spec.bits > 8) break;
    info.push_back(c.b);
    info.push_back(c.g);
    info.push_back(c.r);
    if (!core) info.push_back(0);
  }

  Bytes file = {'B', 'M'};
  // With a 40-byte header and 256 palette entries this is 14 + 40 + 1024 = 1078.
  const auto offset = static_cast<uint32_t>(14 + info.size());
  append32(file, static_cast<uint32_t>(offset + pixels.size()));
  append32(file, 0);
  append32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

// Grey uses the palette indices themselves as levels, not the brightness of the palette's colours.
// pnm_file encodes this same sequence, so expected values and file stay in step.
std::vector<uint8_t> pnm_levels(const Picture& p, bool grey) {
  std::vector<uint8_t> levels;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (grey) {
        levels.push_back(p.index(x, y));
      } else {
        levels.insert(levels.end(), {p.at(x, y).r, p.at(x, y).g, p.at(x, y).b});
      }
    }
  }
  return levels;
}

Bytes pnm_file(const Picture& p, bool grey, uint32_t maxval) {
  const std::string header = std::string(grey ? "P5" : "P6") + "\n# made by a test\n" + std::to_string(p.width) +
                             " " + std::to_string(p.height) + "\n" + std::to_string(maxval) + "\n";
  Bytes file(header.begin(), header.end());
  auto sample = [&](uint8_t level) {
    // The factor 257 maps 255 to 65535, the full range of maxval 65535, and the high byte goes
    // first. With maxval 100, level 200 gives (20000 + 127) / 255 = 78.
    const uint32_t v = maxval > 255 ? level * 257u : (level * maxval + 127) / 255;
    if (maxval > 255) file.push_back(static_cast<uint8_t>(v >> 8));
    file.push_back(static_cast<uint8_t>(v));
  };
  for (const uint8_t level : pnm_levels(p, grey)) sample(level);
  return file;
}

namespace {

void png_append(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but a null procedure would select libpng's default flush, which treats
// the io pointer as a FILE.
void png_no_flush(png_structp) {}

Bytes png_row(const Picture& p, int y, const PngSpec& spec) {
  Bytes row;
  auto sample = [&](uint8_t v) {
    if (spec.bit_depth == 16) row.push_back(v);  // v * 257: the same byte twice
    row.push_back(v);
  };
  for (int x = 0; x < p.width; ++x) {
    const Rgb c = p.at(x, y);
    switch (spec.kind) {
      case PngKind::palette: row.push_back(p.index(x, y)); break;
      case PngKind::grey: sample(p.index(x, y)); break;
      case PngKind::grey_alpha: sample(p.index(x, y)); sample(spec.opaque ? 255 : png_alpha_at(spec.kind, x, y)); break;
      case PngKind::rgb: sample(c.r); sample(c.g); sample(c.b); break;
      case PngKind::rgb_alpha:
        sample(c.r), sample(c.g), sample(c.b), sample(spec.opaque ? 255 : png_alpha_at(spec.kind, x, y));
        break;
    }
  }
  return row;
}

}  // namespace

// The cast wraps at 256: for grey_alpha, column 40 gives 280 - 256 = 24.
uint8_t png_alpha_at(PngKind kind, int x, int y) {
  return static_cast<uint8_t>(kind == PngKind::grey_alpha ? x * 7 : y * 5);
}

Bytes png_file(const Picture& p, const PngSpec& spec) {
  Bytes out;
  std::vector<Bytes> rows;
  for (int y = 0; y < p.height; ++y) rows.push_back(png_row(p, y, spec));
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  std::vector<png_color> palette;
  for (const Rgb& c : p.palette) palette.push_back({c.r, c.g, c.b});

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng's default error handler jumps back here, so the structures are freed at this point
  // before the failure becomes an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("writing a test PNG failed");
  }
  // Indexed by PngKind, so the order must match its enumerators.
  const int types[] = {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                       PNG_COLOR_TYPE_PALETTE};
  png_set_write_fn(png, &out, png_append, png_no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), spec.bit_depth,
               types[static_cast<int>(spec.kind)], spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (spec.kind == PngKind::palette) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!spec.icc_profile.empty()) {
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, spec.icc_profile.data(),
                 static_cast<png_uint_32>(spec.icc_profile.size()));
  }
  if (!spec.exif.empty()) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(spec.exif.size()), const_cast<png_bytep>(spec.exif.data()));
  }
  // Writes the header chunks set above, so the palette must be in place by now. png_write_image
  // then takes full rows and makes the Adam7 passes itself.
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives empty bytes, not an exception. decode_jpeg then reports it as
// an empty file.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace hosttest
