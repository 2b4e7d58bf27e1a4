// Colour management through the real CLI: CMYK, YCCK and Lab inputs come
// out as sRGB close to what lcms2 itself makes of them through their
// profile, and every output carries a profile only when it describes the
// output's pixels.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/jpeg_check.h"
#include "tests/host/support/library_files.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

// A real press profile (Ghostscript's default CMYK, from libgs-common).
constexpr const char* cmyk_profile_path = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// A missing file is recorded as a failure, but the bytes are still returned: gtest's ASSERT forms
// return without a value, so they cannot be used in a function that has a result.
Bytes cmyk_profile() {
  Bytes profile = read_file(cmyk_profile_path);
  EXPECT_GT(profile.size(), 1000u) << cmyk_profile_path << " (package libgs-common) is needed";
  return profile;
}

// Takes over the handle and closes it, so a caller can pass a freshly created profile straight in
// and must not use it afterwards.
Bytes saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // With no buffer lcms2 only reports the size needed; the second call then fills a buffer of
  // exactly that size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

Bytes srgb_profile_bytes() { return saved(cmsCreate_sRGBProfile()); }

Bytes grey_profile_bytes() {
  // The curve stays ours after the profile is made from it, so it is freed here, while saved()
  // closes the profile.
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  Bytes bytes = saved(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return bytes;
}

// A profile that describes no pixels: an abstract Lab-to-Lab one.
Bytes abstract_profile_bytes() { return saved(cmsCreateBCHSWabstractProfile(17, 0, 1.2, 0, 0, 5000, 5000)); }

// Samples from one profile to another with lcms2 (an empty profile: sRGB).
std::vector<uint8_t> transformed(const Bytes& from, cmsUInt32Number from_type, const Bytes& to,
                                 cmsUInt32Number to_type, const uint8_t* samples, size_t pixels) {
  // Emptiness is the signal for sRGB on either side, so a caller that means a real profile must
  // not pass empty bytes.
  const auto open = [](const Bytes& profile) {
    return profile.empty() ? cmsCreate_sRGBProfile()
                           : cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  };
  cmsHPROFILE in = open(from);
  cmsHPROFILE out = open(to);
  cmsHTRANSFORM transform =
      cmsCreateTransform(in, from_type, out, to_type, INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
  // The size comes from the format itself: 64 x 48 pixels as TYPE_CMYK_8 need 3072 * 4 * 1 = 12288
  // bytes. T_CHANNELS leaves out extra channels and T_BYTES is 0 for doubles, so formats with
  // either would get too small a buffer.
  std::vector<uint8_t> result(pixels * T_CHANNELS(to_type) * T_BYTES(to_type));
  cmsDoTransform(transform, samples, result.data(), static_cast<cmsUInt32Number>(pixels));
  cmsDeleteTransform(transform);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  return result;
}

// Device samples through their profile into sRGB, as lcms2 does it.
std::vector<uint8_t> to_srgb(const Bytes& profile, cmsUInt32Number type, const uint8_t* samples, size_t pixels) {
  return transformed(profile, type, {}, TYPE_RGB_8, samples, pixels);
}

// The photo as a press would print it: CMYK through the profile (0 no ink).
std::vector<uint8_t> cmyk_of(const Picture& picture, const Bytes& profile) {
  // lcms2 reads packed samples, so the pixels are flattened to r, g, b in turn. The empty source
  // profile below stands for sRGB.
  std::vector<uint8_t> rgb;
  for (const Rgb& c : picture.pixels) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  return transformed({}, TYPE_RGB_8, profile, TYPE_CMYK_8, rgb.data(), picture.pixels.size());
}

// The samples libjpeg decodes from a four-component JPEG, as stored.
std::vector<uint8_t> decoded_cmyk(const Bytes& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before the decompressor is created, since creation can
  // already report errors. The standard one ends the process on a fatal error, so this is for
  // files that are known to decode.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  // Set after the header is read, because reading it resets the choice, and before decompression
  // starts. For YCCK libjpeg then turns the first three channels back into CMY and passes K
  // through; it does not undo Adobe's inversion, which jpeg_case() accounts for.
  info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> samples(size_t{info.output_width} * info.output_height * 4);
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline by the rows it delivers, so it both ends the loop and
    // places the row: row 2 of a 64-pixel-wide image starts at byte 2 * 64 * 4 = 512.
    JSAMPROW rows[1] = {samples.data() + size_t{info.output_scanline} * info.output_width * 4};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return samples;
}

// Gives a flat lcms2 result the shape psnr() compares. The loop condition takes whole triples
// only: 7 bytes make two pixels, and an empty vector makes none. The caller's width and height
// must match the number of triples.
Picture rgb_picture(int width, int height, const std::vector<uint8_t>& rgb) {
  Picture p;
  p.width = width;
  p.height = height;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) p.pixels.push_back(Rgb{rgb[i], rgb[i + 1], rgb[i + 2]});
  return p;
}

// What a profile in the output is: its colour space as lcms2 reads it.
cmsColorSpaceSignature space_of(const Bytes& profile) {
  cmsHPROFILE handle = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  // Bytes that lcms2 cannot open give a zero signature, which equals neither RGB nor grey, so an
  // expectation about the colour space fails instead of using a null handle.
  if (handle == nullptr) return cmsColorSpaceSignature{};
  const cmsColorSpaceSignature space = cmsGetColorSpace(handle);
  cmsCloseProfile(handle);
  return space;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". The tests use it to demand that a warning appears exactly once.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Shared by the photo and by the reshaping of the expected samples in rgb_picture(), so the two
// always have the same 3072 pixels.
constexpr int width = 64, height = 48;

// The input is built by a function, so the work and its expectations happen inside the running
// test and not while the table is initialised.
struct CmykCase {
  const char* name;
  // The input file (carrying the profile when embed) and the RGB that
  // lcms2 makes of its samples through the profile.
  std::function<std::pair<Bytes, std::vector<uint8_t>>(const Picture&, const Bytes& profile, bool embed)> make;
};

// The reference is made from the decoded file, not from the inks that went in, so the loss of the
// input's own JPEG coding is in both sides of the comparison. What psnr() then measures is the
// host's conversion and the coding of the output.
std::pair<Bytes, std::vector<uint8_t>> jpeg_case(const Picture& p, const Bytes& profile, bool embed, CmykJpeg kind) {
  const Bytes file = cmyk_jpeg_file(p.width, p.height, cmyk_of(p, profile), kind, embed ? profile : Bytes{});
  const std::vector<uint8_t> samples = decoded_cmyk(file);
  // Adobe files store inks inverted, 255 for none and 0 for full, so their samples are read
  // through the reversed type. Every kind other than plain_cmyk is treated this way, so a new
  // upright kind needs its own branch.
  const cmsUInt32Number type = kind == CmykJpeg::plain_cmyk ? TYPE_CMYK_8 : TYPE_CMYK_8_REV;
  return {file, to_srgb(profile, type, samples.data(), p.pixels.size())};
}

std::pair<Bytes, std::vector<uint8_t>> tiff_cmyk_case(const Picture& p, const Bytes& profile, bool embed,
                                                      uint16_t bits) {
  // The inks are one byte each for both depths, and the reference is always made from them, so the
  // 16-bit file is held to the same result as the 8-bit one. Leaving the profile out of the file
  // does not change the reference.
  const std::vector<uint8_t> cmyk = cmyk_of(p, profile);
  const Bytes file = raw_tiff_file(p.width, p.height, {PHOTOMETRIC_SEPARATED, 4, bits, cmyk, embed ? profile : Bytes{}});
  return {file, to_srgb(profile, TYPE_CMYK_8, cmyk.data(), p.pixels.size())};
}

const CmykCase cmyk_cases[] = {
    {"jpeg_adobe_cmyk", [](const Picture& p, const Bytes& icc, bool embed) {
       return jpeg_case(p, icc, embed, CmykJpeg::adobe_cmyk);
     }},
    {"jpeg_adobe_ycck", [](const Picture& p, const Bytes& icc, bool embed) {
       return jpeg_case(p, icc, embed, CmykJpeg::adobe_ycck);
     }},
    {"jpeg_plain_cmyk", [](const Picture& p, const Bytes& icc, bool embed) {
       return jpeg_case(p, icc, embed, CmykJpeg::plain_cmyk);
     }},
    {"tiff_cmyk_8", [](const Picture& p, const Bytes& icc, bool embed) { return tiff_cmyk_case(p, icc, embed, 8); }},
    {"tiff_cmyk_16", [](const Picture& p, const Bytes& icc, bool embed) { return tiff_cmyk_case(p, icc, embed, 16); }},
};

class CmykInput : public CliTest, public ::testing::WithParamInterface<CmykCase> {};

TEST_P(CmykInput, ComesOutAsLcms2MakesItThroughTheProfileWithAnSrgbProfile) {
  const Picture picture = photo(width, height);
  const Bytes profile = cmyk_profile();
  // The profile is embedded, so the host can find the very one the reference was made with.
  const auto [input, expected] = GetParam().make(picture, profile, true);
  // The name has no extension, so nothing on the command line tells whether the input is a JPEG or
  // a TIFF.
  const std::string in = put("in", input);
  const RunResult run = xdlhost({"convert", in, file("out.jpg")});
  ASSERT_EQ(run.status, status_ok) << run.err;
  EXPECT_EQ(run.err.find("profile"), std::string::npos) << "converting through the input's own profile: " << run.err;
  const Bytes jpeg = read_file(file("out.jpg"));
  const DecodedJpeg decoded = decode_jpeg(jpeg);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  // Fatal, because the comparison below reads the samples as RGB triples.
  ASSERT_EQ(decoded.components, 3);
  // A plain complement formula scores about 15 dB here.
  EXPECT_GT(psnr(rgb_picture(width, height, expected), decoded), 28.0);
  // The CMYK profile would describe pixels the output does not have.
  const Bytes carried = icc_profile_of(jpeg);
  // Also fails when the output carries no readable profile, since space_of() then gives zero.
  EXPECT_EQ(space_of(carried), cmsSigRgbData);
  EXPECT_LT(carried.size(), 4096u) << "sRGB, not the 187 KB press profile";
}

TEST_P(CmykInput, WithoutAProfileIsConvertedAsGenericInksAndSaysSo) {
  const Picture picture = photo(width, height);
  // The press profile still makes the inks but stays out of the file. The reference is dropped,
  // because generic inks are not expected to match that profile.
  const Bytes input = GetParam().make(picture, cmyk_profile(), false).first;
  const RunResult run = xdlhost({"convert", put("in", input), file("out.jpg")});
  ASSERT_EQ(run.status, status_ok) << run.err;
  EXPECT_EQ(occurrences(run.err, "without a usable profile"), 1u) << run.err;
  const Bytes jpeg = read_file(file("out.jpg"));
  EXPECT_EQ(space_of(icc_profile_of(jpeg)), cmsSigRgbData);
  ASSERT_TRUE(decode_jpeg(jpeg).ok);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CmykInput, ::testing::ValuesIn(cmyk_cases), ParamName());

TEST_F(CliTest, GenericCmykKeepsPaperWhiteAndInksApart) {
  // One row: no ink, full black, full cyan, full magenta, full yellow.
  const std::vector<uint8_t> inks = {0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
  std::vector<uint8_t> cmyk;
  // Five patches of 8 x 8 pixels side by side: each row repeats every ink quadruple eight times,
  // 40 pixels or 160 bytes.
  for (int y = 0; y < 8; ++y) {
    for (size_t i = 0; i < inks.size(); i += 4) {
      for (int x = 0; x < 8; ++x) cmyk.insert(cmyk.end(), inks.begin() + static_cast<long>(i), inks.begin() + static_cast<long>(i) + 4);
    }
  }
  const Bytes input = raw_tiff_file(40, 8, {PHOTOMETRIC_SEPARATED, 4, 8, cmyk, {}});
  const DecodedJpeg out = decode_jpeg(convert(put("in.tif", input)));
  ASSERT_TRUE(out.ok) << out.error;
  // Reads row 4, which starts at sample 3 * 40 * 4 = 480, assuming three samples per pixel; at(12)
  // begins at 480 + 36 = 516.
  const auto at = [&](int x) { return Rgb{out.samples[3 * x + 3 * 40 * 4], out.samples[3 * x + 1 + 3 * 40 * 4], out.samples[3 * x + 2 + 3 * 40 * 4]}; };
  // Patch n is read at column 8n + 4, in its middle, where JPEG blending with the neighbouring
  // patch matters least.
  const Rgb paper = at(4), black = at(12), cyan = at(20), magenta = at(28), yellow = at(36);
  // The bounds are loose because generic inks have no exact right answer. Paper is judged by its
  // darkest channel and black by its lightest, so a strong tint fails as well.
  EXPECT_GT(std::min({paper.r, paper.g, paper.b}), 245);
  EXPECT_LT(std::max({black.r, black.g, black.b}), 60);
  EXPECT_TRUE(cyan.r < 80 && cyan.b > 150) << int(cyan.r) << " " << int(cyan.b);
  EXPECT_TRUE(magenta.g < 80 && magenta.r > 150) << int(magenta.g) << " " << int(magenta.r);
  EXPECT_TRUE(yellow.b < 80 && yellow.r > 200 && yellow.g > 200) << int(yellow.b);
}

TEST_F(CliTest, LabTiffComesOutAsLcms2MakesIt) {
  const Picture picture = photo(width, height);
  std::vector<uint8_t> rgb;
  for (const Rgb& c : picture.pixels) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  // sRGB to ICC Lab with lcms2, then into TIFF's form (a and b signed).
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM to_lab = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_8, INTENT_PERCEPTUAL, 0);
  std::vector<uint8_t> samples(rgb.size());
  cmsDoTransform(to_lab, rgb.data(), samples.data(), static_cast<cmsUInt32Number>(picture.pixels.size()));
  cmsDeleteTransform(to_lab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  std::vector<uint8_t> tiff_samples = samples;
  // ICC stores a and b with an offset of 128, and flipping the top bit makes them two's
  // complement: 138 (+10) becomes 10, and 118 (-10) becomes 246. L has the same form in both and
  // is left alone.
  for (size_t i = 0; i < tiff_samples.size(); i += 3) tiff_samples[i + 1] ^= 0x80, tiff_samples[i + 2] ^= 0x80;
  const Bytes input = raw_tiff_file(width, height, {PHOTOMETRIC_CIELAB, 3, 8, tiff_samples, {}});
  const Bytes jpeg = convert(put("lab.tif", input));
  const DecodedJpeg decoded = decode_jpeg(jpeg);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  // Compared with the original photo, since going to Lab and back should return nearly the same
  // colours.
  EXPECT_GT(psnr(picture, decoded), 28.0);
  EXPECT_EQ(space_of(icc_profile_of(jpeg)), cmsSigRgbData);
}

// One input with what its output must carry and what the host must say about a dropped profile.
struct Fit {
  const char* name;
  std::function<Bytes()> make;
  std::optional<cmsColorSpaceSignature> carried;  // nullopt: no profile in the output
  const char* said;                               // nullptr: nothing
};

// What decides is the output's components, not the input's colour type: the grey palette has RGB
// entries and an RGB profile, yet its output is grey, so the profile has to go. Each dropped
// profile has to be named with its reason.
const Fit fits[] = {
    {"rgb_png_with_srgb", [] { return png_file(photo(24, 16), {.icc_profile = srgb_profile_bytes()}); },
     cmsSigRgbData, nullptr},
    // A palette that is all grey becomes a one-component JPEG.
    {"grey_palette_png_with_srgb",
     [] { return png_file(grey_photo(24, 16), {.kind = PngKind::palette, .icc_profile = srgb_profile_bytes()}); },
     std::nullopt, "ICC profile (RGB, the output is grey)"},
    {"grey_png_with_grey", [] { return png_file(grey_photo(24, 16), {.kind = PngKind::grey, .icc_profile = grey_profile_bytes()}); },
     cmsSigGrayData, nullptr},
    {"rgb_tiff_with_grey", [] {
       TiffSpec spec;
       spec.icc_profile = grey_profile_bytes();
       return tiff_file(photo(24, 16), spec);
     }, std::nullopt, "ICC profile (grey, the output is RGB)"},
    {"grey_jpeg_with_srgb", [] { return jpeg_file(grey_photo(24, 16), {.grey = true, .icc_profile = srgb_profile_bytes()}); },
     std::nullopt, "ICC profile (RGB, the output is grey)"},
    {"rgb_jpeg_with_an_abstract_profile", [] { return jpeg_file(photo(24, 16), {.icc_profile = abstract_profile_bytes()}); },
     std::nullopt, "ICC profile (not a device profile)"},
};

class ProfileFit : public CliTest, public ::testing::WithParamInterface<Fit> {};

TEST_P(ProfileFit, OutputCarriesAProfileOnlyWhenItDescribesItsPixels) {
  const RunResult run = xdlhost({"convert", put("in", GetParam().make()), file("out.jpg")});
  ASSERT_EQ(run.status, status_ok) << run.err;
  const Bytes jpeg = read_file(file("out.jpg"));
  ASSERT_TRUE(decode_jpeg(jpeg).ok);
  const Bytes carried = icc_profile_of(jpeg);
  if (GetParam().carried) {
    EXPECT_EQ(space_of(carried), *GetParam().carried);
  } else {
    // Checked on the bytes themselves, because space_of() gives the same zero for a missing
    // profile and an unreadable one.
    EXPECT_TRUE(carried.empty());
  }
  if (GetParam().said != nullptr) {
    EXPECT_EQ(occurrences(run.err, GetParam().said), 1u) << run.err;
  } else {
    // A profile that fits must pass in silence, so any other warning fails the case too.
    EXPECT_EQ(run.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProfileFit, ::testing::ValuesIn(fits), ParamName());

}  // namespace
}  // namespace hosttest
