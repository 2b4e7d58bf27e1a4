/*
 * Sorts an ICC profile by the device class and colour space lcms2 reports, and gives each outcome
 * a name for messages. The class is tested first, so a link or abstract profile comes out as
 * not_for_pixels whatever colour space it states.
 */
#include "host/readers/icc_profile_kind.h"

#include <lcms2.h>

namespace kvhost {

ProfileSpace profile_space(const std::vector<uint8_t>& profile) {
  if (profile.empty()) return ProfileSpace::unreadable;
  cmsHPROFILE handle = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (handle == nullptr) return ProfileSpace::unreadable;
  const cmsProfileClassSignature kind = cmsGetDeviceClass(handle);
  const cmsColorSpaceSignature space = cmsGetColorSpace(handle);
  // Class and space are copied out before the handle is closed, so the returns below need no
  // cleanup of their own.
  cmsCloseProfile(handle);
  if (kind != cmsSigInputClass && kind != cmsSigDisplayClass && kind != cmsSigOutputClass &&
      kind != cmsSigColorSpaceClass) {
    return ProfileSpace::not_for_pixels;
  }
  switch (space) {
    case cmsSigGrayData: return ProfileSpace::grey;
    case cmsSigRgbData: return ProfileSpace::rgb;
    case cmsSigCmykData: return ProfileSpace::cmyk;
    case cmsSigLabData: return ProfileSpace::lab;
    default: return ProfileSpace::other;
  }
}

std::string profile_space_name(ProfileSpace space) {
  switch (space) {
    case ProfileSpace::unreadable: return "unreadable";
    case ProfileSpace::not_for_pixels: return "not a device profile";
    case ProfileSpace::grey: return "grey";
    case ProfileSpace::rgb: return "RGB";
    case ProfileSpace::cmyk: return "CMYK";
    case ProfileSpace::lab: return "Lab";
    case ProfileSpace::other: return "another colour space";
  }
  return "unknown";
}

}  // namespace kvhost
