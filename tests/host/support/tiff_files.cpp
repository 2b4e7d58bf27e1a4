#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/host/support/library_files.h"

namespace hosttest {
namespace {

// libtiff writes through these into a byte vector.
struct MemoryFile {
  Bytes bytes;
  uint64_t position = 0;
};

MemoryFile& file_of(thandle_t h) { return *static_cast<MemoryFile*>(h); }

tmsize_t on_read(thandle_t h, void* into, tmsize_t count) {
  MemoryFile& f = file_of(h);
  const uint64_t left = f.position < f.bytes.size() ? f.bytes.size() - f.position : 0;
  const auto n = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(count)));
  std::memcpy(into, f.bytes.data() + f.position, n);
  f.position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t on_write(thandle_t h, void* from, tmsize_t count) {
  MemoryFile& f = file_of(h);
  const auto n = static_cast<size_t>(count);
  if (f.bytes.size() < f.position + n) f.bytes.resize(f.position + n);
  std::memcpy(f.bytes.data() + f.position, from, n);
  f.position += n;
  return count;
}

toff_t on_seek(thandle_t h, toff_t offset, int whence) {
  MemoryFile& f = file_of(h);
  const uint64_t base = whence == SEEK_CUR ? f.position : whence == SEEK_END ? f.bytes.size() : 0;
  f.position = base + offset;
  return f.position;
}

int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t h) { return file_of(h).bytes.size(); }
int on_map(thandle_t, void**, toff_t*) { return 0; }
void on_unmap(thandle_t, void*, toff_t) {}

uint16_t samples_of(const TiffSpec& spec) {
  switch (spec.kind) {
    case TiffKind::rgb: return 3;
    case TiffKind::rgb_alpha: return 4;
    default: return 1;
  }
}

// One sample of pixel x in row y, at the file's bit depth.
uint32_t sample(const Picture& p, const TiffSpec& spec, int x, int y, int s) {
  if (spec.kind == TiffKind::rgb || spec.kind == TiffKind::rgb_alpha) {
    const Rgb c = p.at(x, y);
    const uint8_t level = s == 0 ? c.r : s == 1 ? c.g : s == 2 ? c.b : 255;
    return spec.bits == 16 ? level * 257u : level;
  }
  const uint32_t index = p.index(x, y);
  return spec.bits == 16 ? index * 257u : index;
}

// Samples s0..s1 of each pixel of row y, packed at the file's bit depth.
Bytes packed_row(const Picture& p, const TiffSpec& spec, int y, int s0, int s1) {
  const int per_pixel = s1 - s0;
  Bytes row((static_cast<size_t>(p.width) * per_pixel * spec.bits + 7) / 8, 0);
  size_t bit = 0;
  for (int x = 0; x < p.width; ++x) {
    for (int s = s0; s < s1; ++s, bit += spec.bits) {
      const uint32_t v = sample(p, spec, x, y, s);
      if (spec.bits == 16) {
        const auto v16 = static_cast<uint16_t>(v);
        std::memcpy(&row[bit / 8], &v16, 2);  // libtiff takes samples in the machine's order
      } else if (spec.bits == 8) {
        row[bit / 8] = static_cast<uint8_t>(v);
      } else {
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - spec.bits - bit % 8));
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
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  if (colour) photometric = spec.ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
  if (spec.kind == TiffKind::white_zero) photometric = PHOTOMETRIC_MINISWHITE;
  if (spec.kind == TiffKind::palette) photometric = PHOTOMETRIC_PALETTE;
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
  if (spec.ycbcr) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (spec.kind == TiffKind::rgb_alpha) {
    const uint16_t kinds[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, kinds);
  }
  if (spec.kind == TiffKind::palette) {
    std::vector<uint16_t> r(size_t{1} << spec.bits), g(r.size()), b(r.size());
    for (size_t i = 0; i < p.palette.size() && i < r.size(); ++i) {
      r[i] = static_cast<uint16_t>(p.palette[i].r * 257);
      g[i] = static_cast<uint16_t>(p.palette[i].g * 257);
      b[i] = static_cast<uint16_t>(p.palette[i].b * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  if (!spec.icc_profile.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(spec.icc_profile.size()), spec.icc_profile.data());
  }
  const int planes = spec.separate_planes ? samples : 1;
  auto plane_row = [&](int y, int plane) {
    return spec.separate_planes ? packed_row(p, spec, y, plane, plane + 1) : packed_row(p, spec, y, 0, samples);
  };
  if (spec.tile_side == 0) {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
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
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
    const auto tile_bytes = static_cast<size_t>(TIFFTileSize(tiff));
    const auto tile_row_bytes = static_cast<size_t>(TIFFTileRowSize(tiff));
    for (int plane = 0; plane < planes; ++plane) {
      for (uint32_t y0 = 0; y0 < static_cast<uint32_t>(p.height); y0 += side) {
        std::vector<Bytes> rows;
        for (uint32_t y = y0; y < y0 + side; ++y) {
          rows.push_back(y < static_cast<uint32_t>(p.height) ? plane_row(static_cast<int>(y), plane) : Bytes{});
        }
        for (uint32_t x0 = 0; x0 < static_cast<uint32_t>(p.width); x0 += side) {
          Bytes tile(tile_bytes, 0);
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
  if (TIFFWriteDirectory(tiff) != 1) throw std::runtime_error("writing a test TIFF directory failed");
}

}  // namespace

Bytes tiff_file(const std::vector<TiffPage>& pages) {
  MemoryFile file;
  TIFF* tiff = TIFFClientOpen("test.tif", "w", &file, on_read, on_write, on_seek, on_close, on_size, on_map, on_unmap);
  if (tiff == nullptr) throw std::runtime_error("cannot make a test TIFF");
  for (const TiffPage& page : pages) write_page(tiff, page.picture, page.spec);
  TIFFClose(tiff);
  return file.bytes;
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
  if (spec.orientation != 1) TIFFSetField(tiff, TIFFTAG_ORIENTATION, spec.orientation);
  if (!spec.xmp.empty()) TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<uint32_t>(spec.xmp.size()), spec.xmp.data());
  if (!spec.iptc.empty()) {
    TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, static_cast<uint32_t>(spec.iptc.size()), spec.iptc.data());
  }
  const size_t per_row = static_cast<size_t>(width) * spec.samples;
  std::vector<uint8_t> row(per_row * (spec.bits / 8));
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < per_row; ++i) {
      const uint8_t v = spec.data[static_cast<size_t>(y) * per_row + i];
      if (spec.bits == 16) {
        const uint16_t wide = static_cast<uint16_t>(v * 257);
        std::memcpy(row.data() + 2 * i, &wide, 2);
      } else {
        row[i] = v;
      }
    }
    TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tiff);
  return file.bytes;
}

}  // namespace hosttest
