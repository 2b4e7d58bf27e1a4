// CMYK and Lab samples turned into sRGB through lcms2: through the input's
// own profile when it has a usable one, else through a built-in one. The
// plug-in takes RGB only, and a hand-made formula lands far from what any
// colour-managed program shows for the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvhost {

enum class DeviceSamples {
  cmyk_8,           // 0 no ink, 255 full ink
  cmyk_8_inverted,  // Adobe's JPEGs: 255 no ink
  cmyk_16,          // in the machine's byte order, 0 no ink
  lab_8,            // TIFF CIELab: L 0..255, a and b signed bytes
};

class SrgbConversion {
 public:
  // profile: the input's embedded profile (may be empty). Says in notes
  // which profile was used when it is not the input's own, and adds to
  // dropped why an embedded profile could not be used. Throws InputError
  // when lcms2 cannot convert at all.
  SrgbConversion(DeviceSamples samples, const std::vector<uint8_t>& profile, std::vector<std::string>& notes,
                 std::vector<std::string>& dropped);
  ~SrgbConversion();
  SrgbConversion(const SrgbConversion&) = delete;
  SrgbConversion& operator=(const SrgbConversion&) = delete;

  // pixels samples of the input's kind (4 or 3 a pixel, packed; stride
  // bytes from one pixel to the next) into 24-bit BGR.
  void to_bgr(const uint8_t* samples, size_t pixel_stride, uint8_t* bgr, size_t pixels) const;

 private:
  void* transform_ = nullptr;  // cmsHTRANSFORM
  bool signed_ab_ = false;     // TIFF CIELab: a and b to be offset into lcms2's unsigned form
  size_t sample_bytes_ = 1;
  size_t channels_ = 4;
  mutable std::vector<uint8_t> packed_;
};

// The sRGB profile an output converted to sRGB carries: lcms2's own, with
// a fixed date so that every run gives the same bytes.
const std::vector<uint8_t>& srgb_profile();

}  // namespace kvhost
