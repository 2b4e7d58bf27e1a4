/*
 * Recognises image formats by their leading bytes or by a file name's ending, and ties each to an
 * opener or to the text of a refusal. Small signature tests feed one constant table, which the
 * lookups scan from the top, the first match winning, so the order of entries matters. The build's
 * library switches change the openers but not the set of entries, so a format stays recognised
 * when it cannot be read. Returned pointers and spans refer to that table and stay valid while the
 * program runs.
 */
#include "host/readers/image_formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "host/readers/bmp_reader.h"
#include "host/readers/pnm_reader.h"
#if defined(KVHOST_HAVE_PNG)
#include "host/readers/png_reader.h"
#endif
#if defined(KVHOST_HAVE_TIFF)
#include "host/readers/tiff_reader.h"
#endif
#if defined(KVHOST_HAVE_GIF)
#include "host/readers/gif_reader.h"
#endif
#if defined(KVHOST_HAVE_JPEG)
#include "host/readers/jpeg_reader.h"
#endif
#if defined(KVHOST_HAVE_WEBP)
#include "host/readers/webp_reader.h"
#endif

namespace kvhost {
namespace {

using Head = std::span<const uint8_t>;

// The size is tested first, so a head shorter than the signature fails without being read past its
// end.
bool has_at(Head head, size_t offset, std::string_view bytes) {
  return head.size() >= offset + bytes.size() && std::memcmp(head.data() + offset, bytes.data(), bytes.size()) == 0;
}
bool starts(Head head, std::string_view bytes) { return has_at(head, 0, bytes); }

using namespace std::string_view_literals;

bool bmp(Head h) { return starts(h, "BM"); }
bool pnm(Head h) { return h.size() >= 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '7'; }
// The sv suffix takes the length from the literal instead of stopping at the first zero byte.
// Without it the tests in tiff would lose their zero bytes, and the one in ico, which begins with
// a zero, would compare nothing and match.
bool png(Head h) { return starts(h, "\x89PNG\r\n\x1A\n"sv); }
// Classic and big TIFF, either byte order.
bool tiff(Head h) { return starts(h, "II*\0"sv) || starts(h, "MM\0*"sv) || starts(h, "II+\0"sv) || starts(h, "MM\0+"sv); }
bool gif(Head h) { return starts(h, "GIF87a") || starts(h, "GIF89a"); }
bool jpeg(Head h) { return starts(h, "\xFF\xD8\xFF"sv); }
// Bytes 4 to 7 between the two marks hold the RIFF size, which differs from file to file.
bool webp(Head h) { return starts(h, "RIFF") && has_at(h, 8, "WEBP"); }

// ISO base media files: an "ftyp" box first, its major brand, then the
// compatible brands (as far as the head reaches).
bool ftyp_brand(Head h, std::initializer_list<std::string_view> brands, bool compatible_too) {
  if (!has_at(h, 4, "ftyp")) return false;
  for (std::string_view brand : brands) {
    if (has_at(h, 8, brand)) return true;
    // The compatible brands start at 16, after the major brand at 8 and the minor version at 12. A
    // head of 32 bytes holds four of them, at 16, 20, 24 and 28; a brand cut off by the end of the
    // head is not compared.
    for (size_t at = 16; compatible_too && at + 4 <= h.size(); at += 4) {
      if (has_at(h, at, brand)) return true;
    }
  }
  return false;
}
bool avif(Head h) { return ftyp_brand(h, {"avif", "avis"}, true); }
// Only the major brand is looked at here, so a file that merely lists one of these as compatible
// is not taken for HEIF.
bool heif(Head h) {
  return ftyp_brand(h, {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1"}, false);
}
// Two forms, as for JPEG XL below: the boxed file, which opens with a 12-byte signature box, and
// the bare codestream.
bool jpeg_2000(Head h) { return starts(h, "\0\0\0\x0CjP  \r\n\x87\n"sv) || starts(h, "\xFF\x4F\xFF\x51"sv); }
bool jpeg_xl(Head h) { return starts(h, "\xFF\x0A"sv) || starts(h, "\0\0\0\x0CJXL \r\n\x87\n"sv); }
bool jpeg_xr(Head h) { return starts(h, "II\xBC\x01"sv); }
bool psd(Head h) { return starts(h, "8BPS\0\x01"sv) || starts(h, "8BPS\0\x02"sv); }
bool openexr(Head h) { return starts(h, "\x76\x2F\x31\x01"sv); }
bool pdf(Head h) { return starts(h, "%PDF-"); }
// An icon directory: reserved 0, type 1, at least one image.
bool ico(Head h) { return starts(h, "\0\0\1\0"sv) && h.size() >= 6 && (h[4] | h[5]) != 0; }

// Each library-backed format's opener, or null in a build without its library.
#if defined(KVHOST_HAVE_PNG)
constexpr OpenReader png_open = [](ByteSource& s, const ReadOptions& o) { return open_png(s, o.background); };
#else
// With a null opener the entry still matches its signature, so the file can be refused by name,
// and readable_formats leaves it out.
constexpr OpenReader png_open = nullptr;
#endif
#if defined(KVHOST_HAVE_TIFF)
constexpr OpenReader tiff_open = [](ByteSource& s, const ReadOptions& o) {
  return open_tiff(s, o.page, o.background);
};
#else
constexpr OpenReader tiff_open = nullptr;
#endif
#if defined(KVHOST_HAVE_GIF)
constexpr OpenReader gif_open = [](ByteSource& s, const ReadOptions& o) { return open_gif(s, o.background); };
#else
constexpr OpenReader gif_open = nullptr;
#endif
#if defined(KVHOST_HAVE_JPEG)
constexpr OpenReader jpeg_open = [](ByteSource& s, const ReadOptions&) { return open_jpeg(s); };
#else
constexpr OpenReader jpeg_open = nullptr;
#endif
#if defined(KVHOST_HAVE_WEBP)
constexpr OpenReader webp_open = [](ByteSource& s, const ReadOptions& o) { return open_webp(s, o.background); };
#else
constexpr OpenReader webp_open = nullptr;
#endif

constexpr std::string_view not_built = "input is not supported by this build of xdlhost";

// An entry without an opener may leave its usage name empty, since readable_formats skips it. One
// whose opener depends on the build needs both the usage name and the refusal, as either may
// apply.
const FormatEntry formats[] = {
    {"BMP", "BMP", "bmp dib", bmp,
     [](ByteSource& s, const ReadOptions& o) -> std::unique_ptr<ImageReader> {
       return BmpReader::open(s, o.background);
     },
     {}},
    {"PNM", "PNM (P1-P6)", "pbm pgm ppm pnm", pnm,
     [](ByteSource& s, const ReadOptions&) { return open_pnm(s); }, {}},
    {"PNG", "PNG", "png", png, png_open, not_built},
    {"TIFF", "TIFF", "tif tiff", tiff, tiff_open, not_built, true},
    {"GIF", "GIF", "gif", gif, gif_open, not_built},
    {"JPEG", "JPEG", "jpg jpeg jpe jfif", jpeg, jpeg_open, not_built},
    {"WebP", "WebP", "webp", webp, webp_open, not_built},
    // Recognised only. AVIF before HEIF: both are HEIF containers, AVIF's
    // brand may stand among the compatible ones behind a generic "mif1".
    {"AVIF", "", "avif", avif, nullptr,
     "image, which xdlhost does not read; convert it first, e.g. with avifdec (Debian package libavif-bin)"},
    {"HEIF", "", "heic heif", heif, nullptr,
     "image, which xdlhost does not read; convert it first, e.g. with heif-convert (Debian package "
     "libheif-examples)"},
    {"JPEG 2000", "", "jp2 j2k jpx jpf", jpeg_2000, nullptr,
     "image, which xdlhost does not read; convert it first, e.g. with opj_decompress (Debian package "
     "libopenjp2-tools)"},
    {"JPEG XL", "", "jxl", jpeg_xl, nullptr,
     "image, which xdlhost does not read; convert it first, e.g. with djxl (Debian package libjxl-tools)"},
    {"JPEG XR", "", "jxr wdp hdp", jpeg_xr, nullptr,
     "image, which xdlhost does not read; convert it first, e.g. with JxrDecApp (Debian package libjxr-tools)"},
    {"Photoshop (PSD)", "", "psd psb", psd, nullptr,
     "image, which xdlhost does not read; flatten it first, e.g. with ImageMagick: convert 'IN[0]' OUT.png "
     "(Debian package imagemagick)"},
    {"OpenEXR", "", "exr", openexr, nullptr,
     "image (high dynamic range), which xdlhost does not read; tone-map it to 8 bits first"},
    {"PDF", "", "pdf", pdf, nullptr,
     "document, which xdlhost does not read; render its pages first, e.g. with pdftoppm (Debian package "
     "poppler-utils)"},
    {"Windows icon (ICO)", "", "ico", ico, nullptr,
     "file, which xdlhost does not read; extract its images first, e.g. with icotool (Debian package icoutils)"},
};

}  // namespace

std::span<const FormatEntry> image_formats() { return formats; }

const FormatEntry* format_of_signature(std::span<const uint8_t> head) {
  for (const FormatEntry& entry : formats) {
    if (entry.signature(head)) return &entry;
  }
  return nullptr;
}

const FormatEntry* format_of_name(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  // A name without a dot, or with nothing after the last one, suggests no format.
  if (dot == std::string_view::npos || dot + 1 == file_name.size()) return nullptr;
  std::string ending(file_name.substr(dot + 1));
  // The unsigned char parameter matters: tolower is undefined for negative values, which a byte
  // above 127 gives where char is signed.
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const FormatEntry& entry : formats) {
    std::string_view rest = entry.extensions;
    while (!rest.empty()) {
      // For "tif tiff" space is 3, then npos, and substr(0, npos) takes the whole last word. Whole
      // words are compared, so "ti" matches neither.
      const size_t space = rest.find(' ');
      if (rest.substr(0, space) == ending) return &entry;
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
  }
  return nullptr;
}

// Each name is held back in last until another readable entry follows, so that the final one can
// be joined with " or ". With BMP, PNM and PNG readable, the loop ends with "BMP, PNM" in list and
// PNG in last, giving "BMP, PNM or PNG"; a single format comes out alone.
std::string readable_formats(bool usage_names) {
  std::string list;
  const FormatEntry* last = nullptr;
  for (const FormatEntry& entry : formats) {
    if (entry.open == nullptr) continue;
    if (last != nullptr) {
      if (!list.empty()) list += ", ";
      list += usage_names ? last->usage_name : last->name;
    }
    last = &entry;
  }
  if (last == nullptr) return list;
  if (!list.empty()) list += " or ";
  list += usage_names ? last->usage_name : last->name;
  return list;
}

}  // namespace kvhost
