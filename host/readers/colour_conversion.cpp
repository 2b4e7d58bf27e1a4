#include "host/readers/colour_conversion.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "host/readers/icc_profile_kind.h"
#include "host/readers/input_error.h"

namespace kvhost {
namespace {

constexpr cmsUInt32Number flags = cmsFLAGS_BLACKPOINTCOMPENSATION;

struct ProfileCloser {
  void operator()(void* profile) const {
    if (profile != nullptr) cmsCloseProfile(profile);
  }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

double srgb_encoded(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The built-in CMYK, for inputs without a profile of their own: four inks
// on white paper, each filtering the light by its share of coverage (the
// colours of typical process inks, as linear sRGB at full coverage), the
// filters multiplied. No standard CMYK profile comes under a licence that
// lets it be built in, and this keeps white white, full black dark and
// each ink its own hue, which the plain complement formula does too, but
// with the inks' real impurity and through the same lcms2 path as a file
// with a profile.
constexpr std::array<std::array<double, 3>, 4> ink_filters = {{
    {0.00, 0.34, 0.75},  // cyan
    {0.84, 0.00, 0.26},  // magenta
    {1.00, 0.89, 0.00},  // yellow
    {0.02, 0.02, 0.02},  // black
}};

// Grid points of the built-in profile's table per ink.
constexpr cmsUInt32Number generic_grid = 17;

int sample_generic(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto* to_lab = static_cast<cmsHTRANSFORM>(cargo);
  std::array<double, 3> light = {1.0, 1.0, 1.0};
  for (size_t ink = 0; ink < 4; ++ink) {
    const double coverage = in[ink] / 65535.0;
    for (size_t c = 0; c < 3; ++c) light[c] *= 1.0 - coverage * (1.0 - ink_filters[ink][c]);
  }
  cmsUInt16Number rgb[3];
  for (size_t c = 0; c < 3; ++c) rgb[c] = static_cast<cmsUInt16Number>(std::lround(srgb_encoded(light[c]) * 65535));
  cmsDoTransform(to_lab, rgb, out, 1);
  return 1;
}

Profile generic_cmyk_profile() {
  Profile srgb(cmsCreate_sRGBProfile());
  Profile lab(cmsCreateLab4Profile(nullptr));
  cmsHTRANSFORM to_lab = cmsCreateTransform(srgb.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  if (to_lab == nullptr) return nullptr;
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, generic_grid, 4, 3, nullptr);
  const bool sampled = pipeline != nullptr && table != nullptr &&
                       cmsStageSampleCLut16bit(table, sample_generic, to_lab, 0) &&
                       cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
  if (!sampled && table != nullptr) cmsStageFree(table);
  cmsDeleteTransform(to_lab);
  Profile profile(cmsCreateProfilePlaceholder(nullptr));
  bool made = sampled && profile != nullptr;
  if (made) {
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    made = cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ()) &&
           cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline);
  }
  if (pipeline != nullptr) cmsPipelineFree(pipeline);
  if (!made) return nullptr;
  return profile;
}

cmsUInt32Number input_type(DeviceSamples samples) {
  switch (samples) {
    case DeviceSamples::cmyk_8: return TYPE_CMYK_8;
    case DeviceSamples::cmyk_8_inverted: return TYPE_CMYK_8_REV;
    case DeviceSamples::cmyk_16: return TYPE_CMYK_16;
    case DeviceSamples::lab_8: return TYPE_Lab_8;
  }
  return TYPE_CMYK_8;
}

}  // namespace

SrgbConversion::SrgbConversion(DeviceSamples samples, const std::vector<uint8_t>& profile,
                               std::vector<std::string>& notes, std::vector<std::string>& dropped)
    : signed_ab_(samples == DeviceSamples::lab_8),
      sample_bytes_(samples == DeviceSamples::cmyk_16 ? 2 : 1),
      channels_(samples == DeviceSamples::lab_8 ? 3 : 4) {
  const bool lab = samples == DeviceSamples::lab_8;
  const ProfileSpace wanted = lab ? ProfileSpace::lab : ProfileSpace::cmyk;
  Profile input;
  if (!profile.empty()) {
    const ProfileSpace space = profile_space(profile);
    if (space == wanted) {
      input.reset(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    } else {
      dropped.push_back("ICC profile (" + profile_space_name(space) + ", not for these " +
                        (lab ? "Lab" : "CMYK") + " pixels)");
    }
  }
  Profile output(cmsCreate_sRGBProfile());
  if (input != nullptr) {
    transform_ = cmsCreateTransform(input.get(), input_type(samples), output.get(), TYPE_BGR_8,
                                    INTENT_PERCEPTUAL, flags);
    if (transform_ == nullptr) dropped.push_back("ICC profile (lcms2 cannot convert through it)");
  }
  if (transform_ == nullptr) {
    if (lab) {
      input.reset(cmsCreateLab4Profile(nullptr));
    } else {
      input = generic_cmyk_profile();
      notes.push_back("CMYK without a usable profile: converted to sRGB as generic process inks");
    }
    if (input != nullptr) {
      transform_ = cmsCreateTransform(input.get(), input_type(samples), output.get(), TYPE_BGR_8,
                                      INTENT_PERCEPTUAL, flags);
    }
  }
  if (transform_ == nullptr) throw InputError("the colour conversion to sRGB cannot be set up");
}

SrgbConversion::~SrgbConversion() {
  if (transform_ != nullptr) cmsDeleteTransform(transform_);
}

void SrgbConversion::to_bgr(const uint8_t* samples, size_t pixel_stride, uint8_t* bgr, size_t pixels) const {
  const size_t pixel_bytes = channels_ * sample_bytes_;
  const uint8_t* packed = samples;
  if (pixel_stride != pixel_bytes || signed_ab_) {
    packed_.resize(pixels * pixel_bytes);
    for (size_t x = 0; x < pixels; ++x) {
      std::copy_n(samples + x * pixel_stride, pixel_bytes, packed_.data() + x * pixel_bytes);
      // TIFF's a and b are two's complement; lcms2's are offset by 128.
      if (signed_ab_) packed_[x * 3 + 1] ^= 0x80, packed_[x * 3 + 2] ^= 0x80;
    }
    packed = packed_.data();
  }
  cmsDoTransform(transform_, packed, bgr, static_cast<cmsUInt32Number>(pixels));
}

const std::vector<uint8_t>& srgb_profile() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    Profile profile(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    if (profile == nullptr || !cmsSaveProfileToMem(profile.get(), nullptr, &size)) return out;
    out.resize(size);
    if (!cmsSaveProfileToMem(profile.get(), out.data(), &size)) return std::vector<uint8_t>{};
    // lcms2 dates a profile when it makes it, and names the platform it was
    // built for: a fixed date (2000-01-01) and no platform instead, so that
    // the output depends neither on the hour nor on the host's system.
    static constexpr uint8_t date[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    if (out.size() >= 128) {
      std::copy_n(date, sizeof date, out.begin() + 24);
      std::fill_n(out.begin() + 40, 4, uint8_t{0});
    }
    return out;
  }();
  return bytes;
}

}  // namespace kvhost
