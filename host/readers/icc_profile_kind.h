// What pixels an ICC profile describes, read by lcms2: a profile is only
// worth carrying, or converting through, when its colour space is the
// pixels' and it is a profile of a device or colour space (not a link, an
// abstract or a named-colour profile, which describe no pixels).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvhost {

enum class ProfileSpace { unreadable, not_for_pixels, grey, rgb, cmyk, lab, other };

ProfileSpace profile_space(const std::vector<uint8_t>& profile);

// "RGB", "CMYK", "grey", ... for messages.
std::string profile_space_name(ProfileSpace space);

}  // namespace kvhost
