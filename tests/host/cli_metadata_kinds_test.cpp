// Every kind of metadata through the real CLI: EXIF, XMP, ICC, IPTC and
// comments arrive in a fixed order and read back equal; --strip=LIST
// removes only what it names (GPS out of the EXIF structure, the rest
// kept); damaged pieces are said and not carried.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/jpeg_check.h"
#include "tests/host/support/library_files.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

// The second byte of each JPEG marker, after 0xFF; APPn is 0xE0 plus n.
constexpr uint8_t app0 = 0xE0, app1 = 0xE1, app2 = 0xE2, app13 = 0xED, com = 0xFE;

// Adds no NUL. Text with a NUL inside must come as a std::string built with its length, as with
// "Exif\0\0" and 6 below, or it ends at the first one.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Searches raw bytes, so it also finds text that no directory or structure points to any more.
bool contains(const Bytes& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Little-endian EXIF: Make "TestCam" and a GPS directory with a latitude
// reference and a processing method that the test looks for in the bytes.
Bytes exif_with_gps() {
  // The header: "II" for little-endian, 42, and the offset 8 of the first directory. All offsets
  // are written by hand and count from this first byte, so changing the length of a text or the
  // number of entries means working out the later ones again.
  Bytes e = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&e](uint16_t v) { e.insert(e.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  const auto u32 = [&e](uint32_t v) { e.insert(e.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  // A directory is a two-byte count, 12 bytes an entry and a four-byte link to the next: 2 + 24 +
  // 4 = 30, hence 8 to 38.
  u16(2);                                   // IFD0 at 8, ends at 38
  // An entry is tag, type, count, then the value or its offset. "TestCam" with its NUL is 8 bytes,
  // more than the four that fit inline, so it lies at 38 and ends at 46.
  u16(0x010F), u16(2), u32(8), u32(38);     // Make -> 38
  u16(0x8825), u16(4), u32(1), u32(46);     // GPS directory -> 46
  u32(0);
  for (char c : std::string("TestCam")) e.push_back(uint8_t(c));
  e.push_back(0);                           // 46
  u16(2);                                   // GPS directory, ends at 76
  // Two bytes fit into the value field, so "N" and its NUL stand there, filled up to four bytes.
  u16(0x0001), u16(2), u32(2), e.push_back('N'), e.push_back(0), u16(0);  // latitude reference, inline
  // The 11 characters lie outside the directory. Dropping only the pointer to the GPS directory
  // would leave them in the file, which is what the strip tests look for.
  u16(0x001B), u16(7), u32(11), u32(76);    // processing method -> 76
  u32(0);
  for (char c : std::string("SECRETPLACE")) e.push_back(uint8_t(c));
  return e;
}

Bytes xmp_packet() {
  return text("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
              "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta><?xpacket end='w'?>");
}

// Photoshop resources holding one IPTC record (2:05, the object name).
Bytes photoshop_resources() {
  // A dataset is the byte 0x1C, record 2, dataset 5, a big-endian length of 5 and the text.
  const Bytes iptc = {0x1C, 0x02, 0x05, 0x00, 0x05, 'T', 'i', 't', 'l', 'e'};
  // Signature, resource number 0x0404, an empty name padded to two bytes and a four-byte size. The
  // 10 bytes of data are an even number; an odd one would need a padding byte after it.
  Bytes r = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, static_cast<uint8_t>(iptc.size())};
  r.insert(r.end(), iptc.begin(), iptc.end());
  return r;
}

// The length counts its own two bytes but not the marker: "first comment" has 13 characters and
// gives 15. Name and body together may take at most 65533 bytes, as the field has only 16 bits.
Bytes segment(uint8_t marker, const Bytes& name, const Bytes& body) {
  const size_t length = name.size() + body.size() + 2;
  Bytes s = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  s.insert(s.end(), name.begin(), name.end());
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

// For identifiers and keywords whose closing NUL is part of the format.
Bytes with_nul(const std::string& s) {
  Bytes b = text(s);
  b.push_back(0);
  return b;
}

Bytes xmp_segment(const Bytes& packet) { return segment(app1, with_nul("http://ns.adobe.com/xap/1.0/"), packet); }
Bytes photoshop_segment(const Bytes& resources) { return segment(app13, with_nul("Photoshop 3.0"), resources); }
// A valid profile numbers its chunks from 1 up to the count. Nothing is checked here, so the
// damaged cases can pass numbers that break this.
Bytes icc_segment(uint8_t sequence, uint8_t count, const Bytes& chunk) {
  Bytes name = with_nul("ICC_PROFILE");
  name.insert(name.end(), {sequence, count});
  return segment(app2, name, chunk);
}

// A JPEG with these segments right after its SOI.
Bytes jpeg_with(const std::vector<Bytes>& segments, const JpegSpec& spec = {}) {
  // The new segments go in front of all that jpeg_file wrote, its own metadata included.
  Bytes jpeg = jpeg_file(photo(32, 24), spec);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A PNG with a chunk put in right before its first IDAT.
Bytes png_with_chunk(const Bytes& png, const std::string& type, const Bytes& data) {
  // The search finds the chunk type; its length field starts four bytes earlier, and that is where
  // the new chunk goes. The literal's closing NUL is left out of the search. The PNG must have an
  // IDAT.
  const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1) - 4;
  Bytes chunk = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8), uint8_t(data.size())};
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC covers type and data but not the length, hence the start at 4.
  const uLong crc = crc32(0L, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
  chunk.insert(chunk.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  Bytes out(png.begin(), idat);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), idat, png.end());
  return out;
}

// What ImageMagick reads of a file's EXIF, as "name=value" lines.
std::string exif_as_imagemagick_reads_it(const std::string& path) {
  // An independent reader, so that a structure both written and read wrongly by the project's own
  // code does not pass. If the command cannot run, the text is empty and the checks for
  // "Make=TestCam" fail.
  std::string out;
  FILE* pipe = popen(("identify -format '%[EXIF:*]' '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The kinds of metadata a JPEG carries, by its segments.
std::set<std::string> kinds_in(const Bytes& jpeg) {
  // A set, so the two comments of everything_jpeg count once; their number and order are checked
  // segment by segment elsewhere.
  std::set<std::string> kinds;
  for (const auto& [marker, body] : segments_of(jpeg)) {
    // GPS is recognised by the text of the processing method, not by the directory entry, so
    // left-over bytes still count as GPS.
    if (marker == app1 && contains(body, "Exif")) kinds.insert(contains(body, "SECRETPLACE") ? "exif+gps" : "exif");
    if (marker == app1 && contains(body, "http://ns.adobe.com/xap/1.0/")) kinds.insert("xmp");
    if (marker == app2) kinds.insert("icc");
    if (marker == app13) kinds.insert("iptc");
    if (marker == com) kinds.insert("comment");
  }
  return kinds;
}

Bytes everything_jpeg() {
  // XMP, IPTC and comments stand before what jpeg_file writes, EXIF and ICC among it. The input
  // order therefore differs from the one expected of the output, and merely copying segments
  // through would fail the order test.
  return jpeg_with({xmp_segment(xmp_packet()), photoshop_segment(photoshop_resources()),
                    segment(com, {}, text("first comment")), segment(com, {}, text("second comment"))},
                   {.icc_profile = fake_icc_profile(3000), .exif = exif_with_gps()});
}

TEST_F(CliTest, EveryKindOfMetadataArrivesEqualInAFixedOrder) {
  const std::string input = put("in.jpg", everything_jpeg());
  const RunResult run = xdlhost({"convert", input, file("out.jpg")});
  ASSERT_EQ(run.status, status_ok) << run.err;
  EXPECT_EQ(run.err, "") << "nothing is lost";
  const Bytes jpeg = read_file(file("out.jpg"));
  ASSERT_TRUE(decode_jpeg(jpeg).ok);
  const auto segments = segments_of(jpeg);
  // Guards the indexing below, which goes up to segment 6.
  ASSERT_GE(segments.size(), 7u);
  const std::vector<uint8_t> order = {app0, app1, app1, app2, app13, com, com};
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(segments[i].first, order[i]) << i;
  EXPECT_EQ(exif_of(jpeg), exif_with_gps());
  // The segment body read back begins with the identifier, so the expected bytes need it too.
  Bytes xmp = with_nul("http://ns.adobe.com/xap/1.0/");
  const Bytes packet = xmp_packet();
  xmp.insert(xmp.end(), packet.begin(), packet.end());
  EXPECT_EQ(segments[2].second, xmp);
  // The 3000 bytes fit into one segment, which is why the order above has a single APP2.
  EXPECT_EQ(icc_profile_of(jpeg), fake_icc_profile(3000));
  Bytes photoshop = with_nul("Photoshop 3.0");
  const Bytes resources = photoshop_resources();
  photoshop.insert(photoshop.end(), resources.begin(), resources.end());
  EXPECT_EQ(segments[4].second, photoshop);
  EXPECT_EQ(segments[5].second, text("first comment"));
  EXPECT_EQ(segments[6].second, text("second comment"));
  const std::string exif = exif_as_imagemagick_reads_it(file("out.jpg"));
  EXPECT_NE(exif.find("Make=TestCam"), std::string::npos) << exif;
  EXPECT_NE(exif.find("GPSLatitudeRef=N"), std::string::npos) << exif;
}

// The last field uses the words of kinds_in, where "exif" means EXIF without GPS and "exif+gps"
// means it is whole.
struct Strip {
  const char* name;
  const char* list;
  std::set<std::string> left;
};

// Removing "gps" turns "exif+gps" into "exif", while removing "exif" takes the GPS directory with
// it, as it lies inside.
const Strip strips[] = {
    {"gps", "gps", {"exif", "xmp", "icc", "iptc", "comment"}},
    {"exif", "exif", {"xmp", "icc", "iptc", "comment"}},
    {"icc", "icc", {"exif+gps", "xmp", "iptc", "comment"}},
    {"xmp", "xmp", {"exif+gps", "icc", "iptc", "comment"}},
    {"iptc", "iptc", {"exif+gps", "xmp", "icc", "comment"}},
    {"comment", "comment", {"exif+gps", "xmp", "icc", "iptc"}},
    {"gps_and_comment", "gps,comment", {"exif", "xmp", "icc", "iptc"}},
    {"all_kinds", "gps,exif,icc,xmp,iptc,comment", {}},
};

class StripList : public CliTest, public ::testing::WithParamInterface<Strip> {};

TEST_P(StripList, RemovesOnlyTheKindsNamed) {
  const std::string input = put("in.jpg", everything_jpeg());
  const RunResult run = xdlhost({"convert", input, file("out.jpg"), std::string("--strip=") + GetParam().list});
  ASSERT_EQ(run.status, status_ok) << run.err;
  EXPECT_EQ(run.err, "") << "what the user asked to remove is not reported as lost";
  const Bytes jpeg = read_file(file("out.jpg"));
  ASSERT_TRUE(decode_jpeg(jpeg).ok);
  EXPECT_EQ(kinds_in(jpeg), GetParam().left);
  // Holds only for the lists that name gps and leave EXIF; the others have "exif+gps" or no EXIF
  // at all.
  if (GetParam().left.count("exif") != 0) {
    // GPS went out of the structure; the rest of it reads as before.
    const std::string exif = exif_as_imagemagick_reads_it(file("out.jpg"));
    EXPECT_NE(exif.find("Make=TestCam"), std::string::npos) << exif;
    EXPECT_EQ(exif.find("GPS"), std::string::npos) << exif;
    EXPECT_FALSE(contains(jpeg, "SECRETPLACE"));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StripList, ::testing::ValuesIn(strips), ParamName());

TEST_F(CliTest, StripListIsCheckedAndPlainStripKeepsItsMeaning) {
  const std::string input = put("in.jpg", everything_jpeg());
  // An empty list, a trailing comma, an unknown word and a known one in capitals: each is a usage
  // error, not a word to be skipped.
  for (const char* list : {"--strip=", "--strip=gps,", "--strip=location", "--strip=EXIF"}) {
    const RunResult run = xdlhost({"convert", input, file("bad.jpg"), list});
    EXPECT_EQ(run.status, status_usage) << list;
    EXPECT_NE(run.err.find("--strip"), std::string::npos) << run.err;
  }
  // The bare JPEG has the same photo and no added metadata, so equal bytes show that plain --strip
  // leaves none of the six kinds.
  EXPECT_EQ(convert(input, {"--strip"}), convert(put("bare.jpg", jpeg_file(photo(32, 24), {}))));
}

TEST_F(CliTest, TiffOrientationXmpAndIptcAreCarried) {
  const Picture p = photo(24, 16);
  std::vector<uint8_t> rgb;
  // Interleaved samples, 24 x 16 x 3 = 1152 bytes.
  for (const Rgb& c : p.pixels) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  const Bytes iptc = {0x1C, 0x02, 0x05, 0x00, 0x05, 'T', 'i', 't', 'l', 'e'};
  RawTiff spec{2, 3, 8, rgb, {}};  // RGB
  spec.orientation = 6;
  spec.xmp = xmp_packet();
  spec.iptc = iptc;
  const std::string input = put("in.tif", raw_tiff_file(24, 16, spec));
  const RunResult run = xdlhost({"convert", input, file("out.jpg")});
  ASSERT_EQ(run.status, status_ok) << run.err;
  EXPECT_EQ(run.err, "");
  const Bytes jpeg = read_file(file("out.jpg"));
  const std::string exif = exif_as_imagemagick_reads_it(file("out.jpg"));
  EXPECT_NE(exif.find("Orientation=6"), std::string::npos) << exif;
  // The input has no EXIF block set, only an orientation, so the "exif" here has to be built from
  // that tag.
  EXPECT_EQ(kinds_in(jpeg), (std::set<std::string>{"exif", "xmp", "iptc"}));
  // TIFF holds the bare IPTC record; in the JPEG it must be wrapped in a Photoshop resource with
  // number 0x0404.
  EXPECT_TRUE(contains(jpeg, std::string("8BIM\x04\x04", 6)));
  EXPECT_TRUE(contains(jpeg, "Title"));
}

TEST_F(CliTest, PngXmpIsCarried) {
  Bytes itxt = with_nul("XML:com.adobe.xmp");
  itxt.insert(itxt.end(), {0, 0, 0, 0});  // uncompressed, method, no language, no translation
  const Bytes packet = xmp_packet();
  itxt.insert(itxt.end(), packet.begin(), packet.end());
  const Bytes png = png_with_chunk(png_file(photo(24, 16), {}), "iTXt", itxt);
  const Bytes jpeg = convert(put("in.png", png));
  EXPECT_EQ(kinds_in(jpeg), (std::set<std::string>{"xmp"}));
  EXPECT_TRUE(contains(jpeg, "adobe:ns:meta/"));
}

// The expected message is given only up to a point inside its bracket, which leaves the details
// after it free to change.
struct Damage {
  const char* name;
  std::function<Bytes()> make;
  const char* said;
  std::set<std::string> left;  // what the output still carries
};

// The range must lie within the 3000 bytes of the profile.
Bytes profile_chunk(size_t from, size_t count) {
  const Bytes profile = fake_icc_profile(3000);
  return Bytes(profile.begin() + static_cast<std::ptrdiff_t>(from),
               profile.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Bytes png_with_bad_exif_crc() {
  Bytes png = png_file(photo(24, 16), {.exif = exif_with_gps()});
  const auto at = std::search(png.begin(), png.end(), std::begin("eXIf"), std::end("eXIf") - 1);
  // The four bytes before the type are the big-endian data length. The EXIF here has 87 bytes, so
  // the changed byte is 91 after the start of the type: four for the type, then the data.
  const size_t length = size_t{at[-4]} << 24 | size_t{at[-3]} << 16 | size_t{at[-2]} << 8 | at[-1];
  at[static_cast<std::ptrdiff_t>(4 + length)] ^= 0x55;  // a CRC byte
  return png;
}

// Each ICC row breaks one rule: numbers 2 and 3 of 2, number 1 twice, number 2 absent, a count of
// 0, and an empty second chunk although the first holds the whole profile. With two EXIF segments
// one is kept and the other reported.
const Damage damages[] = {
    {"icc_misnumbered", [] { return jpeg_with({icc_segment(2, 2, profile_chunk(0, 1500)), icc_segment(3, 2, profile_chunk(1500, 1500))}); },
     "ICC profile (damaged", {}},
    {"icc_repeated", [] { return jpeg_with({icc_segment(1, 2, profile_chunk(0, 1500)), icc_segment(1, 2, profile_chunk(1500, 1500))}); },
     "ICC profile (damaged", {}},
    {"icc_missing", [] { return jpeg_with({icc_segment(1, 2, profile_chunk(0, 1500))}); }, "ICC profile (damaged", {}},
    {"icc_count_0", [] { return jpeg_with({icc_segment(1, 0, profile_chunk(0, 3000))}); }, "ICC profile (damaged", {}},
    {"icc_empty_chunk", [] { return jpeg_with({icc_segment(1, 2, profile_chunk(0, 3000)), icc_segment(2, 2, {})}); },
     "ICC profile (damaged", {}},
    {"second_exif", [] { return jpeg_with({segment(app1, text(std::string("Exif\0\0", 6)), exif_with_gps())},
                                          {.exif = exif_with_gps()}); },
     "a second EXIF segment", {"exif+gps"}},
    {"png_iccp_refused", [] {
       // A grey profile on an RGB PNG, written by hand: libpng will not.
       Bytes profile = fake_icc_profile(3000);
       // Bytes 16 to 19 of an ICC header name the colour space of the data; "GRAY" contradicts the
       // RGB image.
       std::copy_n("GRAY", 4, profile.begin() + 16);
       Bytes iccp = with_nul("grey");
       iccp.push_back(0);  // deflate
       // compressBound gives room for the worst case; compress then sets the size really used, and
       // only that many bytes are copied.
       uLongf size = compressBound(static_cast<uLong>(profile.size()));
       Bytes packed(size);
       compress(packed.data(), &size, profile.data(), static_cast<uLong>(profile.size()));
       iccp.insert(iccp.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
       return png_with_chunk(png_file(photo(24, 16), {}), "iCCP", iccp);
     }, "ICC profile (refused by libpng", {}},
    {"png_exif_bad_crc", png_with_bad_exif_crc, "EXIF (damaged", {}},
};

class DamagedMetadata : public CliTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedMetadata, IsSaidAndNotCarried) {
  const RunResult run = xdlhost({"convert", put("in", GetParam().make()), file("out.jpg")});
  // Damaged metadata must not fail the conversion: the picture is still written.
  ASSERT_EQ(run.status, status_ok) << run.err;
  EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
  const Bytes jpeg = read_file(file("out.jpg"));
  ASSERT_TRUE(decode_jpeg(jpeg).ok);
  std::set<std::string> left = kinds_in(jpeg);
  EXPECT_EQ(left, GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DamagedMetadata, ::testing::ValuesIn(damages), ParamName());

}  // namespace
}  // namespace hosttest

namespace hosttest {
namespace {

// A TIFF whose one strip's byte count is cut to a third: the codec runs
// out of data part way and fills the rest.
Bytes tiff_with_short_strip(const Bytes& tiff) {
  Bytes out = tiff;
  const auto u16 = [&out](size_t at) { return static_cast<uint16_t>(out[at] | out[at + 1] << 8); };
  const auto u32 = [&out](size_t at) { return uint32_t{out[at]} | uint32_t{out[at + 1]} << 8 | uint32_t{out[at + 2]} << 16 | uint32_t{out[at + 3]} << 24; };
  // Bytes 4 to 7 of the header give the offset of the first directory. The readers above assume a
  // little-endian file.
  const uint32_t directory = u32(4);
  for (uint16_t i = 0; i < u16(directory); ++i) {
    const size_t entry = directory + 2 + size_t{i} * 12;
    if (u16(entry) != 279) continue;  // StripByteCounts, one strip
    // The count may be stored as SHORT (type 3) or LONG (type 4). A strip of 300 bytes becomes
    // 100.
    const uint32_t cut = (u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8)) / 3;
    out[entry + 8] = static_cast<uint8_t>(cut), out[entry + 9] = static_cast<uint8_t>(cut >> 8);
    // A LONG has two more bytes to write. The highest is set to zero, so the cut count must stay
    // below 2 to the power 24.
    if (u16(entry + 2) == 4) out[entry + 10] = static_cast<uint8_t>(cut >> 16), out[entry + 11] = 0;
  }
  return out;
}

Bytes progressive_with_extra_bytes() {
  Bytes jpeg = jpeg_file(photo(32, 24), {.progressive = true});
  const Bytes sos = {0xFF, 0xDA};
  auto first = std::search(jpeg.begin(), jpeg.end(), sos.begin(), sos.end());
  // Starts after the first marker, or it would be found again. The three bytes put before the
  // second scan contain no 0xFF, so they cannot pass for a marker.
  auto second = std::search(first + 2, jpeg.end(), sos.begin(), sos.end());
  jpeg.insert(second, {0x12, 0x34, 0x56});
  return jpeg;
}

Bytes png_with_bad_text_crc() {
  // Keyword, NUL and text are 7 + 1 + 5 = 13 bytes; the length must be given or the string would
  // end at the NUL.
  Bytes png = png_with_chunk(png_file(photo(24, 16), {}), "tEXt", text(std::string("Comment\0hello", 13)));
  const auto at = std::search(png.begin(), png.end(), std::begin("tEXt"), std::end("tEXt") - 1);
  at[4 + 13] ^= 0x5A;  // the CRC's first byte
  return png;
}

struct Recovered {
  const char* name;
  std::function<Bytes()> make;
  const char* library_words;  // part of the message
};

const Recovered recovered[] = {
    {"tiff_g4_cut_short", [] {
       // 64 rows a strip is the full height, so there is the single strip that
       // tiff_with_short_strip relies on.
       TiffSpec spec = tiff_spec(TiffKind::white_zero, 1, 4);  // CCITT G4
       spec.rows_per_strip = 64;
       return tiff_with_short_strip(tiff_file(bilevel(256, 64), spec));
     }, "Fax4Decode"},
    {"jpeg_extra_bytes_between_scans", progressive_with_extra_bytes, "extraneous bytes"},
    {"png_text_chunk_crc", png_with_bad_text_crc, "CRC error"},
};

class RecoveredDamage : public CliTest, public ::testing::WithParamInterface<Recovered> {};

TEST_P(RecoveredDamage, IsSaidOnceInTheLibrarysWords) {
  // Four rows a block split the 64-row fax page into 16 blocks, so a message given again for each
  // block would be counted more than once.
  const RunResult run = xdlhost({"convert", put("in", GetParam().make()), file("out.jpg"), "--rows-per-block", "4"});
  ASSERT_EQ(run.status, status_ok) << run.err;
  size_t said = 0;
  for (size_t at = run.err.find("damaged data recovered"); at != std::string::npos;
       at = run.err.find("damaged data recovered", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 1u) << run.err;
  EXPECT_NE(run.err.find(GetParam().library_words), std::string::npos) << run.err;
  // The rest of the picture must still come out as a complete JPEG.
  EXPECT_TRUE(decode_jpeg(read_file(file("out.jpg"))).ok);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RecoveredDamage, ::testing::ValuesIn(recovered), ParamName());

}  // namespace
}  // namespace hosttest
