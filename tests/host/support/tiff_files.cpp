/*
 * Writes and reads TIFF files in memory through libtiff's client interface, whose callbacks
 * present a byte vector as a seekable file. For pages made from pictures, a sample's 8-bit level
 * is chosen first, then encoded as the bits to store, packed into rows and written as strips or
 * tiles. The raw writer skips those steps and stores the samples it is given, and the RGBA reader
 * has libtiff decode a file back into a picture. The MemoryFile behind a TIFF handle must outlive
 * it, and written bytes are complete only after TIFFClose.
 */
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/host/support/library_files.h"

namespace hosttest {
namespace {

// libtiff writes through these into a byte vector.
struct MemoryFile {
  Bytes bytes;
  // May lie past the end after a seek: a read there returns 0 bytes, and a write fills the gap
  // with zeros.
  uint64_t position = 0;
};

MemoryFile& file_of(thandle_t h) { return *static_cast<MemoryFile*>(h); }

tmsize_t on_read(thandle_t h, void* into, tmsize_t count) {
  MemoryFile& f = file_of(h);
  // A read near the end is cut short: at position 90 of 100 bytes, a request for 20 returns 10.
  const uint64_t left = f.position < f.bytes.size() ? f.bytes.size() - f.position : 0;
  const auto n = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(count)));
  std::memcpy(into, f.bytes.data() + f.position, n);
  f.position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t on_write(thandle_t h, void* from, tmsize_t count) {
  MemoryFile& f = file_of(h);
  const auto n = static_cast<size_t>(count);
  // Grows only when needed, because libtiff also goes back to patch offsets inside what it has
  // written. Eight bytes at position 96 of 100 make the size 104; four at position 4 leave it
  // alone.
  if (f.bytes.size() < f.position + n) f.bytes.resize(f.position + n);
  std::memcpy(f.bytes.data() + f.position, from, n);
  f.position += n;
  return count;
}

toff_t on_seek(thandle_t h, toff_t offset, int whence) {
  MemoryFile& f = file_of(h);
  const uint64_t base = whence == SEEK_CUR ? f.position : whence == SEEK_END ? f.bytes.size() : 0;
  // toff_t is unsigned, so a move backwards works by wrapping: position 100 with an offset of -4
  // gives 96.
  f.position = base + offset;
  return f.position;
}

// Nothing to release: the MemoryFile belongs to the caller, who still needs its bytes after the
// close.
int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t h) { return file_of(h).bytes.size(); }
// Returning 0 says that no mapping is available, so libtiff goes through on_read.
int on_map(thandle_t, void**, toff_t*) { return 0; }
void on_unmap(thandle_t, void*, toff_t) {}

uint16_t samples_of(const TiffSpec& spec) {
  switch (spec.kind) {
    case TiffKind::rgb: return 3;
    case TiffKind::rgb_alpha: return 4;
    case TiffKind::cmyk: return 4;
    default: return 1;
  }
}

// The 0..255 level of sample s of a pixel.
uint8_t level_of(const Picture& p, const TiffSpec& spec, int x, int y, int s) {
  if (spec.kind == TiffKind::rgb || spec.kind == TiffKind::rgb_alpha) {
    const Rgb c = p.at(x, y);
    return s == 0 ? c.r : s == 1 ? c.g : s == 2 ? c.b : 255;
  }
  if (spec.kind == TiffKind::cmyk) {
    const Rgb c = p.at(x, y);
    const uint8_t inks[3] = {static_cast<uint8_t>(255 - c.r), static_cast<uint8_t>(255 - c.g),
                             static_cast<uint8_t>(255 - c.b)};
    // The ink common to all three moves to K. A pixel of 200, 100, 50 has inks 55, 155, 205, so K
    // is 55 and C, M, Y are 0, 100, 150.
    const uint8_t k = std::min({inks[0], inks[1], inks[2]});
    return s == 3 ? k : static_cast<uint8_t>(inks[s] - k);
  }
  // The remaining kinds need a picture with indices.
  return p.index(x, y);
}

// IEEE half and Adobe's 24-bit float (1, 7 biased by 63, 16) of a value
// in 0..2^15, rounded to nearest.
uint64_t small_float(double v, int exponent_bits, int fraction_bits) {
  if (v <= 0) return 0;
  int exponent = 0;
  const double fraction = std::frexp(v, &exponent);  // v = fraction * 2^exponent, fraction in [0.5, 1)
  const int bias = (1 << (exponent_bits - 1)) - 1;
  // Keeps one bit more than is stored, the leading 1 that the final mask drops. For 1.0 as a half,
  // frexp gives 0.5 and exponent 1, so this is 1024.
  auto mantissa = static_cast<uint64_t>(std::lround(std::ldexp(fraction, fraction_bits + 1)));
  if (mantissa >> (fraction_bits + 1)) {  // rounded up to the next power of two
    mantissa >>= 1;
    ++exponent;
  }
  // For that 1.0 this is 1 - 1 + 15 = 15, and the result 15 << 10 = 0x3C00. Subnormals have no
  // case of their own, so a nonzero v must lie in the format's normal range, from 2^-14 for a
  // half.
  const uint64_t biased = static_cast<uint64_t>(exponent - 1 + bias);
  return biased << fraction_bits | (mantissa & ((uint64_t{1} << fraction_bits) - 1));
}

// One sample of pixel x in row y as the bits the file stores.
uint64_t sample(const Picture& p, const TiffSpec& spec, int x, int y, int s) {
  const uint8_t level = level_of(p, spec, x, y, s);
  // Must match the step at which write_page fills the colour map: index 3 is stored as 771, where
  // its colour is.
  if (spec.kind == TiffKind::palette && spec.bits > 8) return level * 257u;
  // Multiplying by 257 repeats the byte, so 255 becomes 65535. Below 8 bits only the low bits get
  // packed, so an index has to fit the depth.
  if (!spec.scale_levels) return spec.bits == 16 ? level * 257u : level;
  const unsigned bits = static_cast<unsigned>(spec.bits);
  if (spec.sample_format == SAMPLEFORMAT_IEEEFP) {
    const double v = spec.float_low + level / 255.0 * (spec.float_high - spec.float_low);
    if (bits == 16) return small_float(v, 5, 10);
    if (bits == 24) return small_float(v, 7, 16);
    uint64_t stored = 0;
    if (bits == 32) {
      const auto f = static_cast<float>(v);
      // On a little-endian machine this fills the low four bytes, the ones packed_row takes.
      std::memcpy(&stored, &f, 4);
    } else {
      std::memcpy(&stored, &v, 8);
    }
    return stored;
  }
  // Shifting by 64 is undefined, hence the separate case. For the rounding below, level 128 at 4
  // bits gives (128 * 15 * 2 + 255) / 510 = 8, from an exact 7.53.
  const uint64_t max = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  // Rounded level * max / 255; 64-bit ranges divide by 255 exactly.
  const uint64_t u = bits == 64 ? level * (max / 255) : (level * max * 2 + 255) / 510;
  // Flipping the top bit shifts the range down by half: at 8 bits, level 0 becomes 0x80 (-128) and
  // 255 becomes 0x7F (127).
  return spec.sample_format == SAMPLEFORMAT_INT ? (u ^ (uint64_t{1} << (bits - 1))) & max : u;
}

// Samples s0..s1 of each pixel of row y, packed at the file's bit depth:
// whole-byte samples in the machine's order (libtiff swaps them for a
// big-endian file), others from the high bit.
Bytes packed_row(const Picture& p, const TiffSpec& spec, int y, int s0, int s1) {
  const int per_pixel = s1 - s0;
  const auto bits = static_cast<unsigned>(spec.bits);
  // A row ends on a whole byte: five 4-bit samples are 20 bits and take 3 bytes. The zero fill
  // matters, since the bit loop below only sets ones.
  Bytes row((static_cast<size_t>(p.width) * per_pixel * bits + 7) / 8, 0);
  size_t bit = 0;
  for (int x = 0; x < p.width; ++x) {
    for (int s = s0; s < s1; ++s, bit += bits) {
      const uint64_t v = sample(p, spec, x, y, s);
      if (bits % 8 == 0) {
        for (unsigned i = 0; i < bits / 8; ++i) row[bit / 8 + i] = static_cast<uint8_t>(v >> (8 * i));
        continue;
      }
      for (unsigned i = 0; i < bits; ++i) {
        // The second 4-bit sample of a row starts at bit 4, so a value of 0xA sets bits 4 and 6
        // and adds 0x0A to the first byte.
        if ((v >> (bits - 1 - i)) & 1) row[(bit + i) / 8] |= static_cast<uint8_t>(0x80 >> ((bit + i) % 8));
      }
    }
  }
  return row;
}

void write_page(TIFF* tiff, const Picture& p, const TiffSpec& spec) {
  const uint16_t samples = samples_of(spec);
  const bool colour = spec.kind == TiffKind::rgb || spec.kind == TiffKind::rgb_alpha;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(spec.bits));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, spec.compression);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, spec.separate_planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, spec.sample_format);
  // This tag belongs to the codec, so libtiff knows it only once COMPRESSION has been set.
  if (spec.predictor != 1) TIFFSetField(tiff, TIFFTAG_PREDICTOR, spec.predictor);
  if (spec.float_range_tags) {
    TIFFSetField(tiff, TIFFTAG_SMINSAMPLEVALUE, spec.float_low);
    TIFFSetField(tiff, TIFFTAG_SMAXSAMPLEVALUE, spec.float_high);
  }
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  if (colour) photometric = spec.ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
  if (spec.kind == TiffKind::white_zero) photometric = PHOTOMETRIC_MINISWHITE;
  if (spec.kind == TiffKind::palette) photometric = PHOTOMETRIC_PALETTE;
  if (spec.kind == TiffKind::cmyk) {
    photometric = PHOTOMETRIC_SEPARATED;
    TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  }
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
  // The rows are handed over as RGB and the JPEG codec converts them; this tag, too, exists only
  // after that compression is chosen.
  if (spec.ycbcr) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (spec.kind == TiffKind::rgb_alpha) {
    const uint16_t kinds[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, kinds);
  }
  if (spec.kind == TiffKind::palette) {
    // libtiff reads 2^bits entries from each of the three arrays, however few colours the palette
    // has.
    std::vector<uint16_t> r(size_t{1} << spec.bits), g(r.size()), b(r.size());
    const size_t step = spec.bits > 8 ? 257 : 1;
    for (size_t i = 0; i < p.palette.size() && i * step < r.size(); ++i) {
      r[i * step] = static_cast<uint16_t>(p.palette[i].r * 257);
      g[i * step] = static_cast<uint16_t>(p.palette[i].g * 257);
      b[i * step] = static_cast<uint16_t>(p.palette[i].b * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  if (!spec.icc_profile.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(spec.icc_profile.size()), spec.icc_profile.data());
  }
  const int planes = spec.separate_planes ? samples : 1;
  // With separate planes each row carries a single sample per pixel; otherwise plane 0 carries
  // them all.
  auto plane_row = [&](int y, int plane) {
    return spec.separate_planes ? packed_row(p, spec, y, plane, plane + 1) : packed_row(p, spec, y, 0, samples);
  };
  if (spec.tile_side == 0) {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
    // Each plane is finished before the next begins, as libtiff encodes the rows of a strip in
    // order.
    for (int plane = 0; plane < planes; ++plane) {
      for (int y = 0; y < p.height; ++y) {
        Bytes row = plane_row(y, plane);
        if (TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(plane)) < 0) {
          throw std::runtime_error("writing a test TIFF row failed");
        }
      }
    }
  } else {
    const uint32_t side = spec.tile_side;
    // When writing, libtiff accepts only multiples of 16, so a tile's columns start on a whole
    // byte even at 1 bit.
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
    // Both sizes are computed from the tags, so the depth, planes and tile sides must be set by
    // now.
    const auto tile_bytes = static_cast<size_t>(TIFFTileSize(tiff));
    const auto tile_row_bytes = static_cast<size_t>(TIFFTileRowSize(tiff));
    for (int plane = 0; plane < planes; ++plane) {
      for (uint32_t y0 = 0; y0 < static_cast<uint32_t>(p.height); y0 += side) {
        std::vector<Bytes> rows;
        for (uint32_t y = y0; y < y0 + side; ++y) {
          // Rows below the picture stay empty, which leaves that part of the tile zero.
          rows.push_back(y < static_cast<uint32_t>(p.height) ? plane_row(static_cast<int>(y), plane) : Bytes{});
        }
        for (uint32_t x0 = 0; x0 < static_cast<uint32_t>(p.width); x0 += side) {
          Bytes tile(tile_bytes, 0);
          // With 8-bit RGB and side 16 a tile row is 48 bytes, so x0 = 32 starts at byte 96. If
          // the picture is 40 wide, its rows have 120 bytes and the last tile copies 24, the rest
          // staying zero.
          const size_t offset = x0 / side * tile_row_bytes;
          for (uint32_t r = 0; r < side; ++r) {
            const Bytes& row = rows[r];
            if (offset >= row.size()) continue;
            std::memcpy(&tile[r * tile_row_bytes], &row[offset], std::min(tile_row_bytes, row.size() - offset));
          }
          if (TIFFWriteTile(tiff, tile.data(), x0, y0, 0, static_cast<uint16_t>(plane)) < 0) {
            throw std::runtime_error("writing a test TIFF tile failed");
          }
        }
      }
    }
  }
  // Ends this page and clears the directory, so the next page sets its tags afresh.
  if (TIFFWriteDirectory(tiff) != 1) throw std::runtime_error("writing a test TIFF directory failed");
}

}  // namespace

Bytes tiff_file(const std::vector<TiffPage>& pages) {
  MemoryFile file;
  // Byte order holds for a whole file, so the first page's choice applies and that of later pages
  // is ignored.
  const bool big_endian = !pages.empty() && pages.front().spec.big_endian;
  TIFF* tiff = TIFFClientOpen("test.tif", big_endian ? "wb" : "wl", &file, on_read, on_write, on_seek, on_close, on_size, on_map, on_unmap);
  if (tiff == nullptr) throw std::runtime_error("cannot make a test TIFF");
  for (const TiffPage& page : pages) write_page(tiff, page.picture, page.spec);
  TIFFClose(tiff);
  return file.bytes;
}

Picture tiff_rgba_picture(const Bytes& bytes) {
  MemoryFile file{bytes, 0};
  TIFF* tiff = TIFFClientOpen("test.tif", "rm", &file, on_read, on_write, on_seek, on_close, on_size, on_map, on_unmap);
  if (tiff == nullptr) throw std::runtime_error("libtiff cannot open the test TIFF");
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::vector<uint32_t> raster(size_t{width} * height);
  // Asks for the top row first, as Picture keeps it; libtiff's default starts at the bottom.
  const bool ok = TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
  TIFFClose(tiff);
  if (!ok) throw std::runtime_error("libtiff's RGBA interface cannot read the test TIFF");
  Picture p{static_cast<int>(width), static_cast<int>(height), {}, {}, {}};
  for (uint32_t pixel : raster) {
    // The alpha in each raster word is dropped.
    p.pixels.push_back({static_cast<uint8_t>(TIFFGetR(pixel)), static_cast<uint8_t>(TIFFGetG(pixel)),
                        static_cast<uint8_t>(TIFFGetB(pixel))});
  }
  return p;
}

Bytes raw_tiff_file(int width, int height, const RawTiff& spec) {
  MemoryFile file;
  TIFF* tiff = TIFFClientOpen("test.tif", "w", &file, on_read, on_write, on_seek, on_close, on_size, on_map, on_unmap);
  if (tiff == nullptr) throw std::runtime_error("cannot make a test TIFF");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, spec.bits);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
  if (!spec.icc_profile.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(spec.icc_profile.size()), spec.icc_profile.data());
  }
  // Orientation 1 is the TIFF default, so the tag is left out for it.
  if (spec.orientation != 1) TIFFSetField(tiff, TIFFTAG_ORIENTATION, spec.orientation);
  if (!spec.xmp.empty()) TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<uint32_t>(spec.xmp.size()), spec.xmp.data());
  if (!spec.iptc.empty()) {
    TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, static_cast<uint32_t>(spec.iptc.size()), spec.iptc.data());
  }
  const size_t per_row = static_cast<size_t>(width) * spec.samples;
  std::vector<uint8_t> row(per_row * (spec.bits / 8));
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < per_row; ++i) {
      // data holds one byte per sample at either depth, so it needs width * height * samples
      // bytes.
      const uint8_t v = spec.data[static_cast<size_t>(y) * per_row + i];
      if (spec.bits == 16) {
        const uint16_t wide = static_cast<uint16_t>(v * 257);
        // Copied in the machine's order, which is also the file's, since mode "w" names no other.
        std::memcpy(row.data() + 2 * i, &wide, 2);
      } else {
        row[i] = v;
      }
    }
    TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tiff);
  // Copied after the close, which writes the last strip and the directory.
  return file.bytes;
}

}  // namespace hosttest
