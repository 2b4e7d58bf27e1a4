#include "host/readers/tiff_rows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/readers/input_error.h"

namespace kvhost {
namespace {

// Strips and rows of tiles are held whole; beyond this they are refused.
constexpr uint64_t max_buffer_bytes = uint64_t{256} << 20;

size_t checked_size(uint64_t bytes, const char* what) {
  if (bytes == 0) throw InputError(std::string("damaged TIFF: no size for its ") + what);
  if (bytes > max_buffer_bytes) {
    throw InputError(std::string("TIFF ") + what + " too large (" + std::to_string(bytes >> 20) +
                     " MiB held at once)");
  }
  return static_cast<size_t>(bytes);
}

// With libtiff's default where the file has none: it reads by the same
// values (rows per strip defaults to the whole image).
uint32_t field32(TIFF* tiff, ttag_t tag) {
  uint32_t value = 0;
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

// Of the samples one row of a plane holds: all of them, or one when planes
// are separate.
uint64_t bits_per_pixel(TIFF* tiff) {
  uint16_t bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  return uint64_t{bits} * (planar == PLANARCONFIG_SEPARATE ? 1 : samples);
}

class Scanlines final : public TiffRows {
 public:
  explicit Scanlines(TiffHandle& tiff)
      : tiff_(tiff), row_(checked_size(TIFFScanlineSize64(tiff.get()), "rows")) {}

  const uint8_t* next_row() override {
    tiff_.before_read();
    if (TIFFReadScanline(tiff_.get(), row_.data(), next_++, 0) < 0) tiff_.read_failed("damaged TIFF data");
    return row_.data();
  }

 private:
  TiffHandle& tiff_;
  std::vector<uint8_t> row_;
  uint32_t next_ = 0;
};

// The strips of one plane, each decoded whole, then handed out by rows.
class PlaneStripRows final : public TiffRows {
 public:
  PlaneStripRows(TiffHandle& tiff, uint16_t plane)
      : tiff_(tiff),
        height_(field32(tiff.get(), TIFFTAG_IMAGELENGTH)),
        rows_per_strip_(std::min(std::max(field32(tiff.get(), TIFFTAG_ROWSPERSTRIP), 1u), height_)),
        row_bytes_(checked_size(TIFFScanlineSize64(tiff.get()), "rows")),
        first_strip_(TIFFComputeStrip(tiff.get(), 0, plane)),
        strip_(checked_size(uint64_t{row_bytes_} * rows_per_strip_, "strips")) {}

  const uint8_t* next_row() override {
    if (next_ % rows_per_strip_ == 0) {
      const uint32_t rows = std::min(rows_per_strip_, height_ - next_);
      const tmsize_t wanted = static_cast<tmsize_t>(size_t{rows} * row_bytes_);
      const uint32_t strip = first_strip_ + next_ / rows_per_strip_;
      tiff_.before_read();
      if (TIFFReadEncodedStrip(tiff_.get(), strip, strip_.data(), wanted) < 0) tiff_.read_failed("damaged TIFF strip");
    }
    return strip_.data() + size_t{next_++ % rows_per_strip_} * row_bytes_;
  }

 private:
  TiffHandle& tiff_;
  uint32_t height_, rows_per_strip_;
  size_t row_bytes_;
  uint32_t first_strip_;
  std::vector<uint8_t> strip_;
  uint32_t next_ = 0;
};

// A row of tiles is decoded into tile_height image rows, then handed out.
class TileRows final : public TiffRows {
 public:
  TileRows(TiffHandle& tiff, uint16_t plane)
      : tiff_(tiff),
        plane_(plane),
        width_(field32(tiff.get(), TIFFTAG_IMAGEWIDTH)),
        tile_width_(field32(tiff.get(), TIFFTAG_TILEWIDTH)),
        tile_height_(field32(tiff.get(), TIFFTAG_TILELENGTH)),
        row_bytes_(checked_size(TIFFScanlineSize64(tiff.get()), "rows")),
        tile_row_bytes_(checked_size(TIFFTileRowSize64(tiff.get()), "tiles")),
        tile_(checked_size(TIFFTileSize64(tiff.get()), "tiles")) {
    if (tile_width_ == 0 || tile_height_ == 0) throw InputError("damaged TIFF: tiles without a size");
    // Tiles are copied into the rows as whole bytes: a tile row that ends
    // inside a byte (a tile width the format does not allow) would put every
    // later tile past the end of the row.
    if (uint64_t{tile_width_} * bits_per_pixel(tiff.get()) % 8 != 0) {
      throw InputError("damaged TIFF: tiles that end inside a byte");
    }
    if (uint64_t{tile_row_bytes_} * tile_height_ > tile_.size()) {
      throw InputError("damaged TIFF: tile rows larger than their tiles");
    }
    rows_.resize(checked_size(uint64_t{row_bytes_} * tile_height_, "row of tiles"));
  }

  const uint8_t* next_row() override {
    if (next_ % tile_height_ == 0) decode_tile_row(next_);
    return rows_.data() + size_t{next_++ % tile_height_} * row_bytes_;
  }

 private:
  void decode_tile_row(uint32_t top) {
    for (uint32_t x = 0, column = 0; x < width_; x += tile_width_, ++column) {
      tiff_.before_read();
      if (TIFFReadTile(tiff_.get(), tile_.data(), x, top, 0, plane_) < 0) tiff_.read_failed("damaged TIFF tile");
      // Tiles on the right reach past the image: only the part inside counts.
      const size_t offset = size_t{column} * tile_row_bytes_;
      if (offset >= row_bytes_) break;
      const size_t bytes = std::min(tile_row_bytes_, row_bytes_ - offset);
      for (uint32_t r = 0; r < tile_height_; ++r) {
        std::memcpy(rows_.data() + size_t{r} * row_bytes_ + offset, tile_.data() + size_t{r} * tile_row_bytes_,
                    bytes);
      }
    }
  }

  TiffHandle& tiff_;
  uint16_t plane_;
  uint32_t width_, tile_width_, tile_height_;
  size_t row_bytes_, tile_row_bytes_;
  std::vector<uint8_t> tile_;
  std::vector<uint8_t> rows_;
  uint32_t next_ = 0;
};

// libtiff's RGBA rasters have their origin at the lower left: the top row
// of a strip or tile is the last in memory.
class RgbaRows final : public TiffRows {
 public:
  explicit RgbaRows(TiffHandle& tiff)
      : tiff_(tiff),
        width_(field32(tiff.get(), TIFFTAG_IMAGEWIDTH)),
        height_(field32(tiff.get(), TIFFTAG_IMAGELENGTH)),
        tiled_(TIFFIsTiled(tiff.get()) != 0) {
    if (tiled_) {
      tile_width_ = field32(tiff.get(), TIFFTAG_TILEWIDTH);
      band_height_ = field32(tiff.get(), TIFFTAG_TILELENGTH);
      if (tile_width_ == 0 || band_height_ == 0) throw InputError("damaged TIFF: tiles without a size");
      tile_.resize(checked_size(uint64_t{tile_width_} * band_height_ * 4, "tiles") / 4);
    } else {
      band_height_ = std::min(std::max(field32(tiff.get(), TIFFTAG_ROWSPERSTRIP), 1u), height_);
    }
    band_.resize(checked_size(uint64_t{width_} * band_height_ * 4, "strips"));
  }

  const uint8_t* next_row() override {
    if (next_ % band_height_ == 0) tiled_ ? decode_tiles(next_) : decode_strip(next_);
    return band_.data() + size_t{next_++ % band_height_} * width_ * 4;
  }

 private:
  // One raster pixel as R, G, B, A bytes.
  static void put_pixel(uint8_t* out, uint32_t pixel) {
    out[0] = static_cast<uint8_t>(TIFFGetR(pixel));
    out[1] = static_cast<uint8_t>(TIFFGetG(pixel));
    out[2] = static_cast<uint8_t>(TIFFGetB(pixel));
    out[3] = static_cast<uint8_t>(TIFFGetA(pixel));
  }

  void decode_strip(uint32_t top) {
    raster_.resize(size_t{width_} * band_height_);
    tiff_.before_read();
    if (TIFFReadRGBAStrip(tiff_.get(), top, raster_.data()) == 0) tiff_.fail("damaged TIFF strip");
    const uint32_t rows = std::min(band_height_, height_ - top);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* in = raster_.data() + size_t{rows - 1 - r} * width_;
      uint8_t* out = band_.data() + size_t{r} * width_ * 4;
      for (uint32_t x = 0; x < width_; ++x) put_pixel(out + 4 * x, in[x]);
    }
  }

  void decode_tiles(uint32_t top) {
    // A tile at the edge comes back as a whole tile, its rows at the top.
    for (uint32_t x0 = 0; x0 < width_; x0 += tile_width_) {
      tiff_.before_read();
      if (TIFFReadRGBATile(tiff_.get(), x0, top, tile_.data()) == 0) tiff_.fail("damaged TIFF tile");
      const uint32_t columns = std::min(tile_width_, width_ - x0);
      for (uint32_t r = 0; r < band_height_; ++r) {
        const uint32_t* in = tile_.data() + size_t{band_height_ - 1 - r} * tile_width_;
        uint8_t* out = band_.data() + (size_t{r} * width_ + x0) * 4;
        for (uint32_t x = 0; x < columns; ++x) put_pixel(out + 4 * x, in[x]);
      }
    }
  }

  TiffHandle& tiff_;
  uint32_t width_, height_;
  bool tiled_;
  uint32_t tile_width_ = 0;
  uint32_t band_height_ = 1;  // rows per strip, or the tile height
  std::vector<uint32_t> raster_;
  std::vector<uint32_t> tile_;
  std::vector<uint8_t> band_;
  uint32_t next_ = 0;
};

}  // namespace

std::unique_ptr<TiffRows> tiff_scanlines(TiffHandle& tiff) { return std::make_unique<Scanlines>(tiff); }
std::unique_ptr<TiffRows> tiff_tile_rows(TiffHandle& tiff, uint16_t plane) {
  return std::make_unique<TileRows>(tiff, plane);
}
std::unique_ptr<TiffRows> tiff_plane_strip_rows(TiffHandle& tiff, uint16_t plane) {
  return std::make_unique<PlaneStripRows>(tiff, plane);
}
std::unique_ptr<TiffRows> tiff_rgba_rows(TiffHandle& tiff) { return std::make_unique<RgbaRows>(tiff); }

}  // namespace kvhost
