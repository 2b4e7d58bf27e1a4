/*
 * Opens one page of a TIFF and hands it out as bitmap rows, lowest row first within a block.
 * open_tiff selects the page, reads its tags into a PageLayout and has plan_for turn them into a
 * Plan: the bitmap format with its palette and losses, and the way rows are converted. TiffReader
 * then pulls rows in page order and sends them through convert, flatten, TiffPixels or the colour
 * conversion. Tags come from libtiff's current directory, so the page must be selected before they
 * are read. The reader takes over the TiffHandle, which its row sources work on.
 */
#include "host/readers/tiff_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "host/exif_edit.h"
#include "host/readers/colour_conversion.h"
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
  // Also serves the rows of libtiff's RGBA interface, which are four 8-bit samples a pixel.
  rgb_8,            // the first three samples, reordered to BGR
  rgb_16,
  to_srgb,          // CMYK or Lab samples through the colour conversion
  samples,          // any other grey, RGB, palette or CMYK page, sample by sample (tiff_pixels.h)
};

// The tags that decide the conversion, read once by layout_of. The planning functions work from
// this copy and go back to libtiff for the rarer tags, such as the ink set or the colour map.
struct PageLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bits = 1;       // per sample
  uint16_t samples = 1;    // per pixel
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t sample_format = SAMPLEFORMAT_UINT;
  uint16_t extra_samples = 0;
  // Means something only while extra_samples is above 0.
  uint16_t first_extra = EXTRASAMPLE_UNSPECIFIED;  // what the first extra sample is
  bool tiled = false;
  // The first extra sample is alpha.
  bool alpha() const {
    // An extra sample of unspecified kind is not taken for alpha: it is dropped and named among
    // the losses, not blended.
    return extra_samples > 0 && (first_extra == EXTRASAMPLE_ASSOCALPHA || first_extra == EXTRASAMPLE_UNASSALPHA);
  }
};

// T must be exactly the type libtiff stores for the tag, because TIFFGetFieldDefaulted takes
// variadic arguments and the compiler cannot check the pointer: uint32_t for the width, uint16_t
// for the bits per sample. A wrong T would write past value or leave part of it unset.
template <class T>
T field_or(TIFF* tiff, ttag_t tag, T fallback) {
  T value = fallback;
  return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

// A missing width or height comes back as 0, which open_tiff passes to check_dimensions before
// going further.
PageLayout layout_of(TIFF* tiff) {
  PageLayout page;
  page.width = field_or<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
  page.height = field_or<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
  page.bits = field_or<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  page.samples = field_or<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  page.planar = field_or<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  page.sample_format = field_or<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  page.tiled = TIFFIsTiled(tiff) != 0;
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  // kinds points into libtiff's own memory, so the one entry needed is copied out and the pointer
  // is not kept.
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1) {
    page.extra_samples = count;
    if (count > 0 && kinds != nullptr) page.first_extra = kinds[0];
  }
  // Without the tag, one sample per pixel means grey, three colour.
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric) != 1) {
    page.photometric = page.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  return page;
}

// Levels of an n-bit grey sample as a palette, white first for MINISWHITE.
std::vector<RGBQUAD> grey_levels(uint16_t sample_bits, uint16_t palette_bits, bool white_is_zero) {
  // sample_bits must be at least 1, or the division below would be by zero. It can be smaller than
  // palette_bits: a 2-bit page has 4 levels but goes into a 4-bit bitmap.
  const uint32_t levels = 1u << sample_bits;
  std::vector<RGBQUAD> palette;
  for (uint32_t i = 0; i < levels; ++i) {
    // For 2 bits the levels are 0, 85, 170 and 255; with white_is_zero they become 255, 170, 85
    // and 0, so the stored samples need no change.
    auto level = static_cast<BYTE>(i * 255 / (levels - 1));
    if (white_is_zero) level = static_cast<BYTE>(255 - level);
    palette.push_back(RGBQUAD{level, level, level, 0});
  }
  return padded_palette(std::move(palette), palette_bits);
}

// sample_bits must be the page's own depth, since libtiff's three arrays hold 2^bits entries each;
// palette_bits is the depth of the bitmap that will use the palette. The arrays stay libtiff's and
// are only read here.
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
  // Rounds to the nearest level, 65535 giving 255. An 8-bit map must skip the scaling: its 200
  // would become (200 * 255 + 32767) / 65535 = 1, and the picture nearly black.
  auto level = [eight_bit](uint16_t v) { return static_cast<BYTE>(eight_bit ? v : (v * 255u + 32767u) / 65535u); };
  std::vector<RGBQUAD> palette;
  for (size_t i = 0; i < entries; ++i) palette.push_back(RGBQUAD{level(blue[i]), level(green[i]), level(red[i]), 0});
  return padded_palette(std::move(palette), palette_bits);
}

int32_t pels_per_metre(TIFF* tiff, ttag_t tag) {
  float resolution = 0;
  // Written as !(resolution > 0) so that NaN is turned away too. A result of 0 stands for an
  // unknown resolution.
  if (TIFFGetField(tiff, tag, &resolution) != 1 || !(resolution > 0)) return 0;
  const uint16_t unit = field_or<uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  double per_metre = 0;
  // 300 dots per inch give 300 / 0.0254 = 11811.02, rounded to 11811. With a unit of neither inch
  // nor centimetre per_metre stays 0, since the numbers then give just an aspect ratio.
  if (unit == RESUNIT_INCH) per_metre = resolution / 0.0254;
  if (unit == RESUNIT_CENTIMETER) per_metre = resolution * 100.0;
  // The range is tested before rounding, so that an infinite or huge value never reaches the cast.
  return per_metre >= 1 && per_metre < INT32_MAX ? static_cast<int32_t>(std::lround(per_metre)) : 0;
}

// All that is decided about a page before its first row is read. plan_for fills it, open_tiff adds
// the size, resolution and metadata to format, and TiffReader's constructor takes it apart.
struct Plan {
  ImageFormat format;
  Mapping mapping = Mapping::copy;
  // The rows then have four 8-bit samples a pixel whatever the page's own layout, so TiffReader
  // uses 4 in place of the page's sample count.
  bool through_rgba = false;
  DeviceSamples device = DeviceSamples::cmyk_8;  // for Mapping::to_srgb
  // Grey or RGB with alpha (first_8, first_16, rgb_8, rgb_16 or the RGBA
  // path): the sample of alpha in each pixel, or -1.
  int alpha_sample = -1;
  bool premultiplied = false;
  // Set only where alpha is flattened by TiffReader itself. Without alpha, the reversed palette
  // from grey_levels does the turning, and setting this as well would turn the picture twice.
  bool white_is_zero = false;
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
  // Tested before the sample range is looked up, so a depth that the sample reader lacks falls
  // through to the RGBA path.
  if (!sample_encoding_supported(encoding)) return std::nullopt;
  double low = 0, high = 0;
  // Both ends must be there, finite and in order. A file that gives 0 for both, for example, keeps
  // the default range, as an empty one could not be stretched over 256 levels.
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
  // With the default range, 32-bit floats read "32-bit floating-point samples (0..1 mapped to 8
  // bits)".
  switch (e.kind) {
    case SampleKind::floating_point:
      return std::to_string(e.bits) + "-bit floating-point samples (" + number(e.low) + ".." + number(e.high) +
             " mapped to 8 bits)";
    case SampleKind::signed_integer:
      return std::to_string(e.bits) + "-bit signed samples (their range mapped to 8 bits)";
    default: return std::to_string(e.bits) + "-bit samples (rounded to 8 bits)";
  }
}

// The page sample by sample, when its colour is one read that way.
bool plan_samples(TiffHandle& tiff, const PageLayout& page, const Background& background, Plan& plan) {
  // A false return must leave format.description empty, because plan_for then tries the RGBA
  // interface. So the cases below return before they touch format.
  const std::optional<SampleEncoding> encoding = encoding_of(tiff.get(), page);
  if (!encoding) return false;
  TiffPixelLayout& pixels = plan.pixels;
  ImageFormat& format = plan.format;
  pixels.encoding = *encoding;
  pixels.samples = page.samples;
  // With one sample a pixel both planar settings store the same bytes, so such a page is read as
  // samples together.
  pixels.separate = page.planar == PLANARCONFIG_SEPARATE && page.samples > 1;
  const bool integer = encoding->kind != SampleKind::floating_point;
  const bool unsigned_integer = encoding->kind == SampleKind::unsigned_integer;
  switch (page.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      pixels.colour = TiffColour::grey;
      // Here the samples themselves are turned round by TiffPixels, so the palette runs from black
      // to white for both kinds of grey, unlike the reversed palette of the direct path.
      pixels.white_is_zero = page.photometric == PHOTOMETRIC_MINISWHITE;
      format.bits = 8;
      format.palette = grey_palette();
      format.description = "TIFF grey";
      // TiffPixels::flatten makes the same choice from the same background, so the two tests have
      // to change together.
      if (page.alpha() && !background.grey()) {
        format.bits = 24;  // flattened onto a colour
        format.palette.clear();
      }
      break;
    case PHOTOMETRIC_PALETTE:
      // Signed or floating-point samples cannot index a map, and 16 bits keep the map to 65536
      // entries.
      if (!unsigned_integer || page.bits > 16) return false;
      // Up to 8 bits the indices go out as bytes with a palette. Wider ones exceed what a bitmap
      // palette can hold, so each pixel is looked up and written as a colour.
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
      // Separated pages with other inks are not CMYK, even with four samples, so they are left to
      // the RGBA check.
      if (field_or<uint16_t>(tiff.get(), TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK || page.samples < 4) return false;
      pixels.colour = TiffColour::cmyk;
      // This is the depth after the colour conversion; the four inks go through a buffer of their
      // own in TiffReader.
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
  // Alpha of grey and RGB is flattened, as on the other paths; CMYK keeps
  // to the colour conversion, its alpha dropped.
  if (page.alpha() && (pixels.colour == TiffColour::grey || pixels.colour == TiffColour::rgb) &&
      page.samples - page.extra_samples <= 3) {
    // Alpha comes right after the colour samples: 4 samples with 1 extra put it at 3. The limit of
    // 3 above keeps samples_used to 4, the number of plane pointers read_rows has room for.
    pixels.alpha_sample = page.samples - page.extra_samples;
    pixels.premultiplied = page.first_extra == EXTRASAMPLE_ASSOCALPHA;
    pixels.background = background;
    // Copied into the plan so that plan_for counts this alpha as used when it lists the dropped
    // samples.
    plan.alpha_sample = pixels.alpha_sample;
  }
  // Unsigned samples of up to 8 bits fit in a byte without loss. Indices are left out of the test
  // below because they are looked up, not scaled.
  const bool exact = unsigned_integer && page.bits <= 8;
  if (!exact && pixels.colour != TiffColour::palette && pixels.colour != TiffColour::index) {
    format.losses.push_back(depth_loss(*encoding));
  }
  return true;
}

// Chooses the cheapest bitmap for the page: its rows as they are (nearly),
// sample by sample, or else through libtiff's RGBA interface (YCbCr, ...).
Plan plan_for(TiffHandle& tiff, const PageLayout& page, const Background& background) {
  // The branches below go from the most direct path to the most general. One that takes the page
  // sets format.description; while that is empty, no path has been found yet.
  Plan plan;
  ImageFormat& format = plan.format;
  const bool grey = page.photometric == PHOTOMETRIC_MINISWHITE || page.photometric == PHOTOMETRIC_MINISBLACK;
  // A page with one sample a pixel has a single plane, so its planar setting does not matter.
  const bool contig = page.planar == PLANARCONFIG_CONTIG || page.samples == 1;
  const bool plain_depth = page.bits == 1 || page.bits == 2 || page.bits == 4 || page.bits == 8 || page.bits == 16;
  // An undefined sample format is read as unsigned, as encoding_of does too.
  const bool unsigned_samples = page.sample_format == SAMPLEFORMAT_UINT || page.sample_format == SAMPLEFORMAT_VOID;
  if (!unsigned_samples) {
    // Signed and floating-point samples go sample by sample, below.
  } else if (contig && plain_depth && grey && (page.bits == 8 || page.bits == 16 || page.samples == 1)) {
    const bool white_is_zero = page.photometric == PHOTOMETRIC_MINISWHITE;
    if (page.bits <= 4) {
      // Bitmaps have no 2-bit depth, so 2-bit pages are widened to 4 bits. Depths below 8 come
      // here only with one sample a pixel, which lets 1-bit and 4-bit rows be copied.
      format.bits = page.bits == 1 ? 1 : 4;
      format.palette = grey_levels(page.bits, format.bits, white_is_zero);
      plan.mapping = page.bits == 2 ? Mapping::widen_2_to_4 : Mapping::copy;
      format.description = page.bits == 1 ? "TIFF 1-bit" : "TIFF grey " + std::to_string(page.bits) + "-bit";
    } else {
      format.bits = 8;
      format.palette = grey_levels(8, 8, white_is_zero);
      // A single 8-bit sample is copied as it is; with more samples the first of each pixel has to
      // be picked out, and 16-bit ones also scaled.
      plan.mapping = page.bits == 16 ? Mapping::first_16 : page.samples == 1 ? Mapping::copy : Mapping::first_8;
      format.description = "TIFF grey";
      if (page.alpha()) {
        // Flattened as levels, white 255: over a coloured background, colour.
        plan.white_is_zero = white_is_zero;
        // Blending needs true levels, so the reversed palette set above gives way to a plain one,
        // or to none for a coloured background, and the samples are turned instead.
        format.bits = background.grey() ? 8 : 24;
        format.palette = background.grey() ? grey_palette() : std::vector<RGBQUAD>{};
      }
    }
  } else if (page.photometric == PHOTOMETRIC_PALETTE && page.samples == 1 && page.bits <= 8 && plain_depth) {
    // Depths 1, 4 and 8 keep their rows unchanged; 2 becomes 4, which leaves the index values as
    // they were.
    format.bits = page.bits == 2 ? 4 : page.bits;
    format.palette = colour_map(tiff, page.bits, format.bits);
    plan.mapping = page.bits == 2 ? Mapping::widen_2_to_4 : Mapping::copy;
    format.description = "TIFF palette " + std::to_string(page.bits) + "-bit";
  } else if (contig && page.photometric == PHOTOMETRIC_RGB && page.samples >= 3 &&
             (page.bits == 8 || page.bits == 16)) {
    format.bits = 24;
    plan.mapping = page.bits == 16 ? Mapping::rgb_16 : Mapping::rgb_8;
    format.description = "TIFF RGB";
  } else if (contig && page.photometric == PHOTOMETRIC_SEPARATED && page.samples >= 4 &&
             field_or<uint16_t>(tiff.get(), TIFFTAG_INKSET, INKSET_CMYK) == INKSET_CMYK &&
             (page.bits == 8 || page.bits == 16)) {
    format.bits = 24;
    plan.mapping = Mapping::to_srgb;
    // The depth here also decides sample_bytes_ in TiffReader, and so the step from pixel to
    // pixel.
    plan.device = page.bits == 16 ? DeviceSamples::cmyk_16 : DeviceSamples::cmyk_8;
    format.description = "TIFF CMYK";
  } else if (contig && page.photometric == PHOTOMETRIC_CIELAB && page.samples >= 3 && page.bits == 8) {
    // Lab of other depths is refused by plan_samples and ends at the RGBA check.
    format.bits = 24;
    plan.mapping = Mapping::to_srgb;
    plan.device = DeviceSamples::lab_8;
    format.description = "TIFF Lab";
  }
  if (format.description.empty() && !plan_samples(tiff, page, background, plan)) {
    // libtiff expects a buffer of 1024 characters for this message.
    char why[1024] = {};
    if (TIFFRGBAImageOK(tiff.get(), why) != 1) throw InputError(std::string("unsupported TIFF: ") + why);
    format.bits = 24;
    // The page's photometric no longer matters here: libtiff has already made red, green, blue and
    // alpha of it.
    plan.mapping = Mapping::rgb_8;
    plan.through_rgba = true;
    format.description = "TIFF (through RGBA)";
    // libtiff hands out alpha premultiplied, whichever kind the file has.
    if (page.alpha()) plan.alpha_sample = 3, plan.premultiplied = true;
  }
  // Fills in alpha for the direct grey and RGB paths. The RGBA path has set its own already, the
  // sample-by-sample path decided for itself, and the colour conversion takes no alpha.
  if (page.alpha() && plan.alpha_sample < 0 && plan.mapping != Mapping::to_srgb && plan.mapping != Mapping::samples) {
    plan.alpha_sample = page.samples - page.extra_samples;
    plan.premultiplied = page.first_extra == EXTRASAMPLE_ASSOCALPHA;
  }
  // The sample-by-sample path says its own depth's loss.
  if (page.bits == 16 && plan.mapping != Mapping::samples) format.losses.push_back("16-bit samples (rounded to 8 bits)");
  // Photometric RGB with 4 samples and no extra-samples tag leaves 4 colour samples, one more than
  // is used, so it is reported as a loss too.
  const uint16_t colour_samples = page.samples - page.extra_samples;
  const bool more = page.extra_samples > (plan.alpha_sample >= 0 ? 1 : 0) ||
                    (page.photometric == PHOTOMETRIC_RGB && colour_samples > 3);
  // With 5 samples of which 2 are extra and the first is alpha, 2 > 1 reports "extra samples".
  // CMYK with one alpha has alpha_sample -1, so 1 > 0 reports "alpha and extra samples".
  if (more) format.losses.push_back(plan.alpha_sample >= 0 ? "extra samples" : "alpha and extra samples");
  if (page.tiled) format.description += ", tiled";
  return plan;
}

// Reads rows strictly from top to bottom. The row sources, the pixel converter and the ink buffer
// are set up in the constructor, and read_rows then chooses the conversion from which of them
// exist.
class TiffReader final : public ImageReader {
 public:
  TiffReader(std::unique_ptr<TiffHandle> tiff, Plan plan, uint16_t samples, std::unique_ptr<SrgbConversion> to_srgb,
             const Background& background)
      : ImageReader(std::move(plan.format)), tiff_(std::move(tiff)), to_srgb_(std::move(to_srgb)),
        mapping_(plan.mapping), samples_(plan.through_rgba ? 4 : samples),
        sample_bytes_(plan.device == DeviceSamples::cmyk_16 ? 2 : 1), alpha_sample_(plan.alpha_sample),
        premultiplied_(plan.premultiplied), white_is_zero_(plan.white_is_zero), background_(background) {
    // Asks tiff_, not the parameter tiff, which was emptied by the move above.
    const bool tiled = TIFFIsTiled(tiff_->get()) != 0;
    const bool separate = mapping_ == Mapping::samples && plan.pixels.separate;
    // Of separate planes only those of the colour and alpha are read.
    const uint16_t planes = separate ? samples_used(plan.pixels) : 1;
    // One row source per plane, in sample order, so that rows_[p] delivers sample p. Pages with
    // their samples together get a single source for plane 0.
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
      if (plan.pixels.colour == TiffColour::cmyk) inks_.resize(size_t{4} * static_cast<size_t>(format_.width));
      // The pixel layout is moved away here, so its colour and plane count have to be read before
      // this.
      pixels_.emplace(std::move(plan.pixels), static_cast<uint32_t>(format_.width));
    }
  }

 protected:
  // The top row goes unused because the row sources take no row number: calls must follow one
  // another down the page without gaps or repeats.
  void read_rows(uint32_t /*top*/, uint32_t count, uint8_t* block) override {
    const auto out_stride = static_cast<size_t>(stride());
    tiff_->reading_pixels = true;
    const uint8_t* planes[4] = {};
    bool transparent = false;
    for (uint32_t i = 0; i < count; ++i) {
      // Bitmaps run from the bottom up, so the block is filled from its end: with count 3, the
      // first row read lands at 2 * out_stride and the last at 0.
      uint8_t* out = block + (count - 1 - i) * out_stride;
      // Every source moves on by one row here, which keeps the planes in step.
      for (size_t p = 0; p < rows_.size(); ++p) planes[p] = rows_[p]->next_row();
      // inks_ has a size only for CMYK read sample by sample, so its being empty marks pages that
      // TiffPixels can write straight to the bitmap.
      if (pixels_ && inks_.empty()) {
        // convert stands first in the condition because it has to run for every row; after
        // "transparent ||" it would be skipped once a transparent pixel was seen.
        transparent = pixels_->convert(planes, out) || transparent;
      } else if (pixels_) {
        // The result can be ignored, as plan_samples gives CMYK no alpha sample.
        pixels_->convert(planes, inks_.data());
        to_srgb_->to_bgr(inks_.data(), 4, out, static_cast<size_t>(format_.width));
      } else if (alpha_sample_ >= 0) {
        flatten(planes[0], out);
      } else {
        convert(planes[0], out);
      }
    }
    if (transparent) note_once(flattened_note(background_));
    if (!tiff_->first_pixel_warning.empty()) note_once(damage_recovered_note(tiff_->first_pixel_warning));
  }

 private:
  static uint8_t scaled(const uint8_t* sample16) {
    // Copied out with memcpy because the row is a byte buffer, not an array of uint16_t.
    uint16_t value = 0;
    std::memcpy(&value, sample16, 2);  // libtiff gives samples in the machine's order
    // Rounds to the nearest level: 128 gives 0, 129 gives 1, 32768 gives 128 and 65535 gives 255.
    // The largest product still fits 32 bits.
    return static_cast<uint8_t>((value * 255u + 32767u) / 65535u);
  }

  // Grey or RGB with alpha, 8 or 16 bits a sample, onto the background.
  void flatten(const uint8_t* in, uint8_t* out) {
    const auto width = static_cast<size_t>(format_.width);
    const size_t n = samples_;
    const bool wide = mapping_ == Mapping::first_16 || mapping_ == Mapping::rgb_16;
    const bool grey_in = mapping_ == Mapping::first_8 || mapping_ == Mapping::first_16;
    // With 4 samples of 16 bits, sample 3 of pixel 2 starts at byte 2 * (2 * 4 + 3) = 22.
    const auto sample = [&](size_t x, size_t k) { return wide ? scaled(in + 2 * (x * n + k)) : in[x * n + k]; };
    const auto a_index = static_cast<size_t>(alpha_sample_);
    const Background& bg = background_;
    bool transparent = false;
    for (size_t x = 0; x < width; ++x) {
      const uint8_t alpha = sample(x, a_index);
      transparent = transparent || alpha != 255;
      uint8_t r = sample(x, 0);
      if (grey_in && white_is_zero_) r = static_cast<uint8_t>(255 - r);
      const uint8_t g = grey_in ? r : sample(x, 1);
      const uint8_t b = grey_in ? r : sample(x, 2);
      const auto blend = [&](uint8_t c, uint8_t onto) {
        // Associated alpha means that the colour was already multiplied by it, so it must not be
        // multiplied a second time.
        return premultiplied_ ? over_premultiplied(c, alpha, onto) : over(c, alpha, onto);
      };
      // The plan gives 8 bits only to grey pages on a grey background, where one channel of the
      // background stands for all three.
      if (format_.bits == 8) {
        out[x] = blend(r, bg.red);
      } else {
        out[3 * x + 0] = blend(b, bg.blue);
        out[3 * x + 1] = blend(g, bg.green);
        out[3 * x + 2] = blend(r, bg.red);
      }
    }
    if (transparent) note_once(flattened_note(bg));
  }

  void convert(const uint8_t* in, uint8_t* out) const {
    const auto width = static_cast<size_t>(format_.width);
    const size_t n = samples_;
    switch (mapping_) {
      // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
      case Mapping::copy: std::memcpy(out, in, (width * format_.bits + 7) / 8); return;
      case Mapping::widen_2_to_4:
        // Two pixels go into each output byte, the left one in the high half. The input byte 0x1B
        // holds the indices 0, 1, 2, 3 and becomes 0x01, 0x23.
        for (size_t x = 0; x < width; x += 2) {
          // At an odd width the last byte has no second pixel; index 0 fills it, and nothing is
          // read beyond the row.
          const auto index = [&](size_t p) { return p < width ? (in[p / 4] >> (6 - 2 * (p % 4))) & 3 : 0; };
          out[x / 2] = static_cast<uint8_t>(index(x) << 4 | index(x + 1));
        }
        return;
      case Mapping::first_8:
        // Steps over the extra samples. White-is-zero pages need no turning here, since their
        // palette is already reversed.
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
      // The second argument is the step between pixels in bytes: 16-bit CMYK with one extra sample
      // gives 5 * 2 = 10, so the extra is passed over.
      case Mapping::to_srgb: to_srgb_->to_bgr(in, n * sample_bytes_, out, width); return;
      case Mapping::samples: return;  // TiffPixels does these
    }
  }

  // Declared before rows_ and so destroyed after it: the row sources are built on this handle and
  // must not outlive it.
  std::unique_ptr<TiffHandle> tiff_;
  std::vector<std::unique_ptr<TiffRows>> rows_;  // one, or one per plane used
  std::optional<TiffPixels> pixels_;
  std::vector<uint8_t> inks_;  // a CMYK row read sample by sample, for the colour conversion
  std::unique_ptr<SrgbConversion> to_srgb_;
  Mapping mapping_;
  size_t samples_;
  size_t sample_bytes_;
  int alpha_sample_;
  bool premultiplied_;
  bool white_is_zero_;
  Background background_;
};

// Copies the tag's bytes, since libtiff owns the memory behind data. A missing tag and an empty
// one both give an empty vector, which callers take as "not there".
std::vector<uint8_t> byte_field(TIFF* tiff, ttag_t tag) {
  uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, tag, &length, &data) != 1 || data == nullptr || length == 0) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return {bytes, bytes + length};
}

// IPTC alone, as Photoshop keeps it among its resources: "8BIM", the
// resource number 0x0404, an empty name, the length, the data padded even.
std::vector<uint8_t> iptc_resource(const std::vector<uint8_t>& iptc) {
  // The length is big-endian and leaves out the padding: 5 bytes of IPTC store 5 but make a
  // resource of 12 + 5 + 1 = 18 bytes.
  const auto size = static_cast<uint32_t>(iptc.size());
  const uint8_t head[12] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, static_cast<uint8_t>(size >> 24),
                            static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                            static_cast<uint8_t>(size)};
  // By resize and memcpy: GCC 12 sees overflows that are not there in
  // vector inserts of short arrays.
  std::vector<uint8_t> resource(sizeof head + iptc.size() + iptc.size() % 2, 0);
  std::memcpy(resource.data(), head, sizeof head);
  std::memcpy(resource.data() + sizeof head, iptc.data(), iptc.size());
  return resource;
}

// Has to run before the colour conversion is made, which needs the page's own ICC profile.
void read_metadata(TIFF* tiff, ImageFormat& format) {
  ImageMetadata& kept = format.metadata;
  kept.icc_profile = byte_field(tiff, TIFFTAG_ICCPROFILE);
  kept.xmp = byte_field(tiff, TIFFTAG_XMLPACKET);
  // Photoshop's resources hold IPTC when a program wrote both.
  kept.photoshop = byte_field(tiff, TIFFTAG_PHOTOSHOP);
  if (kept.photoshop.empty()) {
    const std::vector<uint8_t> iptc = byte_field(tiff, TIFFTAG_RICHTIFFIPTC);
    if (!iptc.empty()) kept.photoshop = iptc_resource(iptc);
  }
  uint64_t exif_offset = 0;
  // Only the presence of an EXIF directory is asked for. It is not opened, which would change
  // libtiff's current directory.
  if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif_offset) == 1) format.losses.push_back("EXIF (not carried from TIFF)");
  // The rows go over as stored; a viewer turns them by the EXIF orientation.
  const uint16_t orientation = field_or<uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // The values 2 to 8 are kept in a small EXIF block; 1 is the normal position and needs none, and
  // values outside the standard are ignored.
  if (orientation > ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT) {
    kept.exif = orientation_exif(orientation);
  }
}

}  // namespace

std::unique_ptr<ImageReader> open_tiff(ByteSource& source, uint32_t page, const Background& background) {
  auto tiff = std::make_unique<TiffHandle>(source);
  const tdir_t pages = TIFFNumberOfDirectories(tiff->get());
  // Pages count from 1 here and from 0 in libtiff. Ruling out 0 first also keeps page - 1 from
  // wrapping round.
  if (page < 1 || page > pages) {
    throw InputError("no page " + std::to_string(page) + ": the TIFF has " + std::to_string(pages) +
                     (pages == 1 ? " page" : " pages"));
  }
  // For page 1 the handle is relied on to stand at the first directory already.
  if (page > 1 && TIFFSetDirectory(tiff->get(), static_cast<tdir_t>(page - 1)) != 1) {
    tiff->fail("damaged TIFF: page " + std::to_string(page) + " cannot be read");
  }
  const PageLayout layout = layout_of(tiff->get());
  // Comes before the casts to int32_t below and before the reader sizes any buffer by the width.
  check_dimensions(layout.width, layout.height);
  Plan plan = plan_for(*tiff, layout, background);
  plan.format.width = static_cast<int32_t>(layout.width);
  plan.format.height = static_cast<int32_t>(layout.height);
  plan.format.x_pels_per_metre = pels_per_metre(tiff->get(), TIFFTAG_XRESOLUTION);
  plan.format.y_pels_per_metre = pels_per_metre(tiff->get(), TIFFTAG_YRESOLUTION);
  read_metadata(tiff->get(), plan.format);
  if (pages > 1) {
    plan.format.description += ", page " + std::to_string(page) + " of " + std::to_string(pages);
    // A TIFF of 3 pages reports "2 other pages".
    plan.format.losses.push_back(std::to_string(pages - 1) + (pages == 2 ? " other page" : " other pages"));
  }
  std::unique_ptr<SrgbConversion> to_srgb;
  const bool cmyk_samples = plan.mapping == Mapping::samples && plan.pixels.colour == TiffColour::cmyk;
  if (plan.mapping == Mapping::to_srgb || cmyk_samples) {
    ImageFormat& format = plan.format;
    // Samples read one by one reach the conversion as 8-bit inks whatever their depth in the file,
    // so the plan's device does not apply to them.
    const DeviceSamples device = cmyk_samples ? DeviceSamples::cmyk_8 : plan.device;
    to_srgb = std::make_unique<SrgbConversion>(device, format.metadata.icc_profile, format.notes, format.losses);
    // The pixels come out as sRGB, so the page's profile must not go along with them. It is
    // replaced only after the conversion above was built from it.
    format.metadata.icc_profile = srgb_profile();
  }
  // to_srgb is null unless the plan needs the conversion; read_rows and convert use it only on
  // those paths.
  return std::make_unique<TiffReader>(std::move(tiff), std::move(plan), layout.samples, std::move(to_srgb),
                                      background);
}

}  // namespace kvhost
