#include "host/readers/tiff_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "host/readers/input_error.h"
#include "host/readers/tiff_handle.h"
#include "host/readers/tiff_pixels.h"
#include "host/readers/tiff_rows.h"

namespace kvhost {
namespace {

// How a libtiff row becomes a bitmap row.
enum class Mapping {
  copy,             // 1, 4 or 8 bits per pixel, one sample: the bytes as they are
  widen_2_to_4,     // 2-bit indices into 4-bit ones
  first_8,          // grey and extra samples: the first sample of each pixel
  first_16,         // the same, 16-bit, scaled to 8
  rgb_8,            // the first three samples, reordered to BGR
  rgb_16,
  samples,          // any other grey, RGB, palette or CMYK page, sample by sample (tiff_pixels.h)
};

struct PageLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bits = 1;       // per sample
  uint16_t samples = 1;    // per pixel
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t sample_format = SAMPLEFORMAT_UINT;
  uint16_t extra_samples = 0;
  uint16_t ink_set = INKSET_CMYK;
  bool tiled = false;
};

template <class T>
T field_or(TIFF* tiff, ttag_t tag, T fallback) {
  T value = fallback;
  return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

PageLayout layout_of(TIFF* tiff) {
  PageLayout page;
  page.width = field_or<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
  page.height = field_or<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
  page.bits = field_or<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  page.samples = field_or<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  page.planar = field_or<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  page.sample_format = field_or<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  page.ink_set = field_or<uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  page.tiled = TIFFIsTiled(tiff) != 0;
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1) page.extra_samples = count;
  // Without the tag, one sample per pixel means grey, three colour.
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric) != 1) {
    page.photometric = page.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  return page;
}

// Levels of an n-bit grey sample as a palette, white first for MINISWHITE.
std::vector<RGBQUAD> grey_levels(uint16_t sample_bits, uint16_t palette_bits, bool white_is_zero) {
  const uint32_t levels = 1u << sample_bits;
  std::vector<RGBQUAD> palette;
  for (uint32_t i = 0; i < levels; ++i) {
    auto level = static_cast<BYTE>(i * 255 / (levels - 1));
    if (white_is_zero) level = static_cast<BYTE>(255 - level);
    palette.push_back(RGBQUAD{level, level, level, 0});
  }
  return padded_palette(std::move(palette), palette_bits);
}

std::vector<RGBQUAD> colour_map(TiffHandle& tiff, uint16_t sample_bits, uint16_t palette_bits) {
  uint16_t* red = nullptr;
  uint16_t* green = nullptr;
  uint16_t* blue = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue) != 1) {
    throw InputError("damaged TIFF: a palette image without a colour map");
  }
  const size_t entries = size_t{1} << sample_bits;
  // Colour maps are 16-bit; some old writers put 8-bit values in them.
  const bool eight_bit = std::all_of(red, red + entries, [](uint16_t v) { return v < 256; }) &&
                         std::all_of(green, green + entries, [](uint16_t v) { return v < 256; }) &&
                         std::all_of(blue, blue + entries, [](uint16_t v) { return v < 256; });
  auto level = [eight_bit](uint16_t v) { return static_cast<BYTE>(eight_bit ? v : (v * 255u + 32767u) / 65535u); };
  std::vector<RGBQUAD> palette;
  for (size_t i = 0; i < entries; ++i) palette.push_back(RGBQUAD{level(blue[i]), level(green[i]), level(red[i]), 0});
  return padded_palette(std::move(palette), palette_bits);
}

int32_t pels_per_metre(TIFF* tiff, ttag_t tag) {
  float resolution = 0;
  if (TIFFGetField(tiff, tag, &resolution) != 1 || !(resolution > 0)) return 0;
  const uint16_t unit = field_or<uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  double per_metre = 0;
  if (unit == RESUNIT_INCH) per_metre = resolution / 0.0254;
  if (unit == RESUNIT_CENTIMETER) per_metre = resolution * 100.0;
  return per_metre >= 1 && per_metre < INT32_MAX ? static_cast<int32_t>(std::lround(per_metre)) : 0;
}

struct Plan {
  ImageFormat format;
  Mapping mapping = Mapping::copy;
  bool through_rgba = false;
  TiffPixelLayout pixels;  // for Mapping::samples
};

// How the page's samples are encoded, or nothing when no code here reads
// them. Floating point maps SMinSampleValue..SMaxSampleValue when the file
// gives both, else 0..1.
std::optional<SampleEncoding> encoding_of(TIFF* tiff, const PageLayout& page) {
  SampleEncoding encoding;
  encoding.bits = page.bits;
  switch (page.sample_format) {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_VOID: encoding.kind = SampleKind::unsigned_integer; break;
    case SAMPLEFORMAT_INT: encoding.kind = SampleKind::signed_integer; break;
    case SAMPLEFORMAT_IEEEFP: encoding.kind = SampleKind::floating_point; break;
    default: return std::nullopt;  // complex samples
  }
  if (!sample_encoding_supported(encoding)) return std::nullopt;
  double low = 0, high = 0;
  if (encoding.kind == SampleKind::floating_point && TIFFGetField(tiff, TIFFTAG_SMINSAMPLEVALUE, &low) == 1 &&
      TIFFGetField(tiff, TIFFTAG_SMAXSAMPLEVALUE, &high) == 1 && std::isfinite(low) && std::isfinite(high) &&
      high > low) {
    encoding.low = low;
    encoding.high = high;
  }
  return encoding;
}

// What the mapping to 8 bits costs, said once.
std::string depth_loss(const SampleEncoding& e) {
  auto number = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  switch (e.kind) {
    case SampleKind::floating_point:
      return std::to_string(e.bits) + "-bit floating-point samples (" + number(e.low) + ".." + number(e.high) +
             " mapped to 8 bits)";
    case SampleKind::signed_integer:
      return std::to_string(e.bits) + "-bit signed samples (their range mapped to 8 bits)";
    default: return std::to_string(e.bits) + "-bit samples (reduced to 8 bits)";
  }
}

// The page sample by sample, when its colour is one read that way.
bool plan_samples(TiffHandle& tiff, const PageLayout& page, Plan& plan) {
  const std::optional<SampleEncoding> encoding = encoding_of(tiff.get(), page);
  if (!encoding) return false;
  TiffPixelLayout& pixels = plan.pixels;
  ImageFormat& format = plan.format;
  pixels.encoding = *encoding;
  pixels.samples = page.samples;
  pixels.separate = page.planar == PLANARCONFIG_SEPARATE && page.samples > 1;
  const bool integer = encoding->kind != SampleKind::floating_point;
  const bool unsigned_integer = encoding->kind == SampleKind::unsigned_integer;
  switch (page.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      pixels.colour = TiffColour::grey;
      pixels.white_is_zero = page.photometric == PHOTOMETRIC_MINISWHITE;
      format.bits = 8;
      format.palette = grey_palette();
      format.description = "TIFF grey";
      break;
    case PHOTOMETRIC_PALETTE:
      if (!unsigned_integer || page.bits > 16) return false;
      if (page.bits <= 8) {
        pixels.colour = TiffColour::index;
        format.bits = 8;
        format.palette = colour_map(tiff, page.bits, 8);
      } else {
        pixels.colour = TiffColour::palette;
        format.bits = 24;
        pixels.colour_map = colour_map(tiff, page.bits, page.bits);
      }
      format.description = "TIFF palette " + std::to_string(page.bits) + "-bit";
      break;
    case PHOTOMETRIC_RGB:
      if (page.samples < 3) return false;
      pixels.colour = TiffColour::rgb;
      format.bits = 24;
      format.description = "TIFF RGB";
      break;
    case PHOTOMETRIC_SEPARATED:
      if (page.ink_set != INKSET_CMYK || page.samples < 4) return false;
      pixels.colour = TiffColour::cmyk;
      format.bits = 24;
      format.description = "TIFF CMYK";
      break;
    default: return false;
  }
  plan.mapping = Mapping::samples;
  // Appended piece by piece: g++ 12 sees a false overlap (-Wrestrict) in
  // one long concatenation here.
  format.description += ' ';
  format.description += std::to_string(page.bits);
  format.description += "-bit";
  if (!integer) format.description += " float";
  if (encoding->kind == SampleKind::signed_integer) format.description += " signed";
  if (pixels.separate) format.description += ", separate planes";
  const bool exact = unsigned_integer && page.bits <= 8;
  if (!exact && pixels.colour != TiffColour::palette && pixels.colour != TiffColour::index) {
    format.losses.push_back(depth_loss(*encoding));
  }
  return true;
}

// Chooses the cheapest bitmap for the page, or libtiff's RGBA interface.
// The layouts whose rows go over (nearly) as they are: 1/2/4/8-bit grey
// and palettes, 8/16-bit grey and RGB with their samples together.
bool plan_direct(TiffHandle& tiff, const PageLayout& page, Plan& plan) {
  ImageFormat& format = plan.format;
  const bool grey = page.photometric == PHOTOMETRIC_MINISWHITE || page.photometric == PHOTOMETRIC_MINISBLACK;
  const bool contig = page.planar == PLANARCONFIG_CONTIG || page.samples == 1;
  const bool plain_depth = page.bits == 1 || page.bits == 2 || page.bits == 4 || page.bits == 8 || page.bits == 16;
  const bool unsigned_samples = page.sample_format == SAMPLEFORMAT_UINT || page.sample_format == SAMPLEFORMAT_VOID;
  if (!unsigned_samples || !contig || !plain_depth) return false;
  if (grey && (page.bits == 8 || page.bits == 16 || page.samples == 1)) {
    const bool white_is_zero = page.photometric == PHOTOMETRIC_MINISWHITE;
    if (page.bits <= 4) {
      format.bits = page.bits == 1 ? 1 : 4;
      format.palette = grey_levels(page.bits, format.bits, white_is_zero);
      plan.mapping = page.bits == 2 ? Mapping::widen_2_to_4 : Mapping::copy;
      format.description = page.bits == 1 ? "TIFF 1-bit" : "TIFF grey " + std::to_string(page.bits) + "-bit";
    } else {
      format.bits = 8;
      format.palette = grey_levels(8, 8, white_is_zero);
      plan.mapping = page.bits == 16 ? Mapping::first_16 : page.samples == 1 ? Mapping::copy : Mapping::first_8;
      format.description = "TIFF grey";
    }
  } else if (page.photometric == PHOTOMETRIC_PALETTE && page.samples == 1 && page.bits <= 8) {
    format.bits = page.bits == 2 ? 4 : page.bits;
    format.palette = colour_map(tiff, page.bits, format.bits);
    plan.mapping = page.bits == 2 ? Mapping::widen_2_to_4 : Mapping::copy;
    format.description = "TIFF palette " + std::to_string(page.bits) + "-bit";
  } else if (page.photometric == PHOTOMETRIC_RGB && page.samples >= 3 && (page.bits == 8 || page.bits == 16)) {
    format.bits = 24;
    plan.mapping = page.bits == 16 ? Mapping::rgb_16 : Mapping::rgb_8;
    format.description = "TIFF RGB";
  } else {
    return false;
  }
  if (page.bits == 16) format.losses.push_back("16-bit samples (reduced to 8 bits)");
  return true;
}

// Chooses the cheapest bitmap for the page: its rows as they are, sample by
// sample, or else through libtiff's RGBA interface (YCbCr, Lab, ...).
Plan plan_for(TiffHandle& tiff, const PageLayout& page) {
  Plan plan;
  ImageFormat& format = plan.format;
  if (!plan_direct(tiff, page, plan) && !plan_samples(tiff, page, plan)) {
    char why[1024] = {};
    if (TIFFRGBAImageOK(tiff.get(), why) != 1) throw InputError(std::string("unsupported TIFF: ") + why);
    format.bits = 24;
    plan.mapping = Mapping::rgb_8;
    plan.through_rgba = true;
    format.description = "TIFF (through RGBA)";
    if (page.bits == 16) format.losses.push_back("16-bit samples (reduced to 8 bits)");
  }
  uint16_t colour_samples = 3;
  switch (page.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_MASK:
    case PHOTOMETRIC_LOGL: colour_samples = 1; break;
    case PHOTOMETRIC_SEPARATED: colour_samples = 4; break;
    default: break;  // RGB, YCbCr, the Lab kinds, LogLuv
  }
  if (page.extra_samples > 0 || page.samples > colour_samples) format.losses.push_back("alpha and extra samples");
  if (page.tiled) format.description += ", tiled";
  return plan;
}

class TiffReader final : public ImageReader {
 public:
  TiffReader(std::unique_ptr<TiffHandle> tiff, Plan plan, uint16_t samples)
      : ImageReader(std::move(plan.format)), tiff_(std::move(tiff)), mapping_(plan.mapping),
        samples_(plan.through_rgba ? 4 : samples) {
    const bool tiled = TIFFIsTiled(tiff_->get()) != 0;
    const bool separate = mapping_ == Mapping::samples && plan.pixels.separate;
    // Of separate planes only those of the colour are read, alpha left alone.
    const uint16_t planes = separate ? samples_used(plan.pixels.colour) : 1;
    for (uint16_t plane = 0; plane < planes; ++plane) {
      if (plan.through_rgba) {
        rows_.push_back(tiff_rgba_rows(*tiff_));
      } else if (tiled) {
        rows_.push_back(tiff_tile_rows(*tiff_, plane));
      } else {
        rows_.push_back(separate ? tiff_plane_strip_rows(*tiff_, plane) : tiff_scanlines(*tiff_));
      }
    }
    if (mapping_ == Mapping::samples) {
      pixels_.emplace(std::move(plan.pixels), static_cast<uint32_t>(format_.width));
    }
  }

  const std::vector<std::string>& read_warnings() const override { return tiff_->read_warnings(); }

 protected:
  void read_rows(uint32_t /*top*/, uint32_t count, uint8_t* block) override {
    const auto out_stride = static_cast<size_t>(stride());
    const uint8_t* planes[4] = {};
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* out = block + (count - 1 - i) * out_stride;
      for (size_t p = 0; p < rows_.size(); ++p) planes[p] = rows_[p]->next_row();
      if (pixels_) {
        pixels_->convert(planes, out);
      } else {
        convert(planes[0], out);
      }
    }
  }

 private:
  static uint8_t scaled(const uint8_t* sample16) {
    uint16_t value = 0;
    std::memcpy(&value, sample16, 2);  // libtiff gives samples in the machine's order
    return static_cast<uint8_t>((value * 255u + 32767u) / 65535u);
  }

  void convert(const uint8_t* in, uint8_t* out) const {
    const auto width = static_cast<size_t>(format_.width);
    const size_t n = samples_;
    switch (mapping_) {
      case Mapping::copy: std::memcpy(out, in, (width * format_.bits + 7) / 8); return;
      case Mapping::widen_2_to_4:
        for (size_t x = 0; x < width; x += 2) {
          const auto index = [&](size_t p) { return p < width ? (in[p / 4] >> (6 - 2 * (p % 4))) & 3 : 0; };
          out[x / 2] = static_cast<uint8_t>(index(x) << 4 | index(x + 1));
        }
        return;
      case Mapping::first_8:
        for (size_t x = 0; x < width; ++x) out[x] = in[x * n];
        return;
      case Mapping::first_16:
        for (size_t x = 0; x < width; ++x) out[x] = scaled(in + 2 * x * n);
        return;
      case Mapping::rgb_8:
        for (size_t x = 0; x < width; ++x) {
          out[3 * x + 0] = in[x * n + 2];
          out[3 * x + 1] = in[x * n + 1];
          out[3 * x + 2] = in[x * n + 0];
        }
        return;
      case Mapping::rgb_16:
        for (size_t x = 0; x < width; ++x) {
          out[3 * x + 0] = scaled(in + 2 * (x * n + 2));
          out[3 * x + 1] = scaled(in + 2 * (x * n + 1));
          out[3 * x + 2] = scaled(in + 2 * (x * n + 0));
        }
        return;
      case Mapping::samples: return;  // TiffPixels does these
    }
  }

  std::unique_ptr<TiffHandle> tiff_;
  std::vector<std::unique_ptr<TiffRows>> rows_;  // one, or one per plane used
  std::optional<TiffPixels> pixels_;
  Mapping mapping_;
  size_t samples_;
};

void read_metadata(TIFF* tiff, ImageFormat& format) {
  uint32_t length = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile) == 1 && profile != nullptr && length > 0) {
    const auto* bytes = static_cast<const uint8_t*>(profile);
    format.metadata.icc_profile.assign(bytes, bytes + length);
  }
  uint64_t exif_offset = 0;
  if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif_offset) == 1) format.losses.push_back("EXIF (not carried from TIFF)");
  if (field_or<uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT) {
    format.losses.push_back("orientation tag (rows taken as stored)");
  }
}

}  // namespace

std::unique_ptr<ImageReader> open_tiff(ByteSource& source, uint32_t page) {
  auto tiff = std::make_unique<TiffHandle>(source);
  const tdir_t pages = TIFFNumberOfDirectories(tiff->get());
  if (page < 1 || page > pages) {
    throw InputError("no page " + std::to_string(page) + ": the TIFF has " + std::to_string(pages) +
                     (pages == 1 ? " page" : " pages"));
  }
  if (page > 1 && TIFFSetDirectory(tiff->get(), static_cast<tdir_t>(page - 1)) != 1) {
    tiff->fail("damaged TIFF: page " + std::to_string(page) + " cannot be read");
  }
  const PageLayout layout = layout_of(tiff->get());
  check_dimensions(layout.width, layout.height);
  Plan plan = plan_for(*tiff, layout);
  plan.format.width = static_cast<int32_t>(layout.width);
  plan.format.height = static_cast<int32_t>(layout.height);
  plan.format.x_pels_per_metre = pels_per_metre(tiff->get(), TIFFTAG_XRESOLUTION);
  plan.format.y_pels_per_metre = pels_per_metre(tiff->get(), TIFFTAG_YRESOLUTION);
  read_metadata(tiff->get(), plan.format);
  if (pages > 1) {
    plan.format.description += ", page " + std::to_string(page) + " of " + std::to_string(pages);
    plan.format.losses.push_back(std::to_string(pages - 1) + (pages == 2 ? " other page" : " other pages"));
  }
  return std::make_unique<TiffReader>(std::move(tiff), std::move(plan), layout.samples);
}

}  // namespace kvhost
