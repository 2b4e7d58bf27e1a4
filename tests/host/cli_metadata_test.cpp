// Metadata through the real CLI: ICC profiles and EXIF arrive in the output
// right after the plug-in's APP0 and read back equal; --strip gives exactly
// the plug-in's stream; what the host drops is said once.
#include <functional>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/jpeg_check.h"
#include "tests/host/support/library_files.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

// Builds small images with known metadata, runs them through the converter and checks the
// resulting JPEG and what is said on the error stream. One parameterized suite takes its inputs
// from the carriers table, whose builders embed a profile and, where the carrier can, EXIF; its
// reference is a second conversion with --strip. The other takes inputs from the losses table,
// each listed with the phrases its message must contain. The plain tests cover the size in the
// summary, silence when nothing is lost, and the warning for very wide images.
constexpr uint8_t app0 = 0xE0, app1 = 0xE1, app2 = 0xE2;
// SOI and the plug-in's 16-byte JFIF APP0 segment.
constexpr size_t plugin_head = 2 + 2 + 16;

// An EXIF block: a little-endian TIFF header and an empty directory, then
// filler that a real camera would fill with tags.
Bytes fake_exif(size_t size) {
  // The directory offset is 8, just past the header, and the two zero bytes there are an entry
  // count of 0. The filler repeats every 253 bytes, out of step with 256, so data shifted by a
  // round amount would not compare equal. A size below 10 still yields these ten bytes.
  Bytes exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  for (size_t i = exif.size(); i < size; ++i) exif.push_back(static_cast<uint8_t>(i % 253));
  return exif;
}

struct Carrier {
  const char* name;
  std::function<Bytes(const Picture&, const Bytes& icc, const Bytes& exif)> make;
  // When false, input_with passes empty EXIF and the marker test expects no APP1; the tiff row
  // sets it because its builder ignores the EXIF argument.
  bool carries_exif;
};

const Carrier carriers[] = {
    {"png", [](const Picture& p, const Bytes& icc, const Bytes& exif) {
       return png_file(p, {.icc_profile = icc, .exif = exif});
     }, true},
    {"tiff", [](const Picture& p, const Bytes& icc, const Bytes&) {
       TiffSpec spec;
       spec.icc_profile = icc;
       return tiff_file(p, spec);
     }, false},
    {"jpeg", [](const Picture& p, const Bytes& icc, const Bytes& exif) {
       return jpeg_file(p, {.icc_profile = icc, .exif = exif});
     }, true},
    {"webp", [](const Picture& p, const Bytes& icc, const Bytes& exif) {
       return webp_file(p, {.icc_profile = icc, .exif = exif});
     }, true},
};

class Metadata : public CliTest, public ::testing::WithParamInterface<Carrier> {
 protected:
  // Called with two empty arguments it gives the same picture without metadata, which the strip
  // test needs as its baseline.
  Bytes input_with(const Bytes& icc, const Bytes& exif) {
    const Carrier& carrier = GetParam();
    return carrier.make(picture_, icc, carrier.carries_exif ? exif : Bytes{});
  }
  // Neither side is a multiple of 8, so the JPEG has partly filled blocks at the right and bottom
  // edges.
  Picture picture_ = photo(61, 43);
};

TEST_P(Metadata, ProfileAndExifReadBackEqualRightAfterApp0) {
  // 150000 bytes: three APP2 segments, the last one partly filled.
  for (size_t profile_size : {size_t{3000}, size_t{150000}}) {
    const Bytes profile = fake_icc_profile(profile_size);
    const Bytes exif = fake_exif(2000);
    const std::string input = put("in", input_with(profile, exif));
    const Bytes jpeg = convert(input);
    EXPECT_EQ(icc_profile_of(jpeg), profile) << profile_size;
    std::vector<uint8_t> expected = {app0};
    if (GetParam().carries_exif) {
      EXPECT_EQ(exif_of(jpeg), exif);
      expected.push_back(app1);
    }
    // Rounds up to whole segments. A segment's length field tops out at 65535, and 2 length bytes,
    // the 12-byte ICC tag and 2 numbering bytes leave 65519 for the profile: 3000 bytes need 1
    // segment, 150000 need 3.
    for (size_t i = 0; i < (profile_size + 65518) / 65519; ++i) expected.push_back(app2);
    // Then the plug-in's own segments, as it wrote them.
    const std::vector<uint8_t> plugin_markers = segment_markers(convert(input, {"--strip"}));
    // Skips the first marker of the stripped stream, its APP0, because expected already starts
    // with one.
    expected.insert(expected.end(), plugin_markers.begin() + 1, plugin_markers.end());
    const std::vector<uint8_t> markers = segment_markers(jpeg);
    EXPECT_EQ(markers, expected);
    const DecodedJpeg decoded = decode_jpeg(jpeg);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(psnr(picture_, decoded), 25.0);
  }
}

TEST_P(Metadata, StripWritesExactlyThePluginsStream) {
  const std::string input = put("in", input_with(fake_icc_profile(5000), fake_exif(300)));
  const Bytes kept = convert(input);
  const Bytes stripped = convert(input, {"--strip"});
  // The same pixels with no metadata: the plug-in's stream as it always was.
  EXPECT_EQ(stripped, convert(put("bare", input_with({}, {}))));
  // And the kept file is that stream with the segments put in after APP0.
  ASSERT_GT(kept.size(), stripped.size());
  // The sizes are unsigned, so the assertion above must stop the test before this subtraction
  // could wrap around.
  const size_t added = kept.size() - stripped.size();
  // Cuts the added bytes out of the kept file: the first 20 bytes, then everything from 20 + added
  // onward. The result equals the stripped stream only if the insertion is one contiguous run
  // directly behind APP0 and no other byte changed.
  Bytes without = Bytes(kept.begin(), kept.begin() + plugin_head);
  without.insert(without.end(), kept.begin() + static_cast<std::ptrdiff_t>(plugin_head + added), kept.end());
  EXPECT_EQ(without, stripped);
  EXPECT_TRUE(icc_profile_of(stripped).empty());
  EXPECT_TRUE(exif_of(stripped).empty());
}

INSTANTIATE_TEST_SUITE_P(Carriers, Metadata, ::testing::ValuesIn(carriers), ParamName());

TEST_F(CliTest, SummaryCountsTheAddedSegments) {
  const std::string input = put("in.png", png_file(photo(30, 20), {.icc_profile = fake_icc_profile(4000)}));
  const std::string output = file("out.jpg");
  const RunResult run = xdlhost({"convert", input, output, "-v"});
  ASSERT_EQ(run.status, status_ok) << run.err;
  // The expected number comes from the file on disk, so a summary that counted the stream before
  // the 4000-byte profile went in would show a smaller figure and fail.
  const std::string size = std::to_string(read_file(output).size()) + " bytes";
  EXPECT_NE(run.err.find(size), std::string::npos) << "the summary gives the file's real size: " << run.err;
}

struct Loss {
  const char* name;
  std::function<Bytes()> make;
  std::vector<const char*> said;  // each once, in one line
};

// Rows with two phrases check that separate losses share one message. Counts leave out the image
// that is converted: three TIFF pages give "2 other pages". The last row's 70000 bytes of EXIF
// exceed the 65535 a single segment's length can express, so the block is dropped and must be
// reported.
const Loss losses[] = {
    {"png_alpha_16bit", [] { return png_file(photo(20, 10), {PngKind::rgb_alpha, 16}); },
     {"dropped 16-bit samples (rounded to 8 bits)", "transparency flattened onto white"}},
    {"gif_transparent_animated", [] { return gif_file(indexed(20, 10, 8), {.transparent = true, .later_frames = 2}); },
     {"transparency", "2 later frames"}},
    {"tiff_three_pages",
     [] { return tiff_file({{photo(20, 10), {}}, {photo(8, 8), {}}, {grey_photo(5, 5), tiff_spec(TiffKind::grey, 8)}}); },
     {"2 other pages"}},
    {"webp_animated_alpha", [] { return webp_file(photo(20, 10), {.alpha = true, .later_frames = 2}); },
     {"2 later frames of the animation"}},
    {"ppm_16bit", [] { return pnm_file(photo(20, 10), false, 65535); }, {"16-bit samples"}},
    {"png_exif_beyond_a_segment", [] { return png_file(photo(20, 10), {.exif = fake_exif(70000)}); }, {"EXIF"}},
};

class Losses : public CliTest, public ::testing::WithParamInterface<Loss> {};

// Resumes one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_P(Losses, AreSaidOnceUnlessQuiet) {
  const std::string input = put("in", GetParam().make());
  const RunResult run = xdlhost({"convert", input, file("out.jpg")});
  ASSERT_EQ(run.status, status_ok) << run.err;
  // One "dropped" in the whole error output, even for inputs with two losses, means they are
  // joined in a single message instead of one each.
  EXPECT_EQ(occurrences(run.err, "dropped"), 1u) << run.err;
  for (const char* said : GetParam().said) EXPECT_EQ(occurrences(run.err, said), 1u) << said << " in " << run.err;
  EXPECT_NE(run.err.find(input), std::string::npos) << "names the input: " << run.err;

  const RunResult quiet = xdlhost({"convert", input, file("out.jpg"), "--quiet"});
  ASSERT_EQ(quiet.status, status_ok);
  EXPECT_EQ(quiet.err, "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, Losses, ::testing::ValuesIn(losses), ParamName());

// The opaque RGBA PNG is the counterpart of the transparent one in the losses table: what decides
// is the pixels' alpha, not the presence of a channel. The error stream has to be completely
// empty, so any stray notice fails too.
TEST_F(CliTest, NothingIsSaidWhenNothingIsDropped) {
  // An alpha channel that is opaque everywhere is nothing to flatten.
  for (const Bytes& image : {bmp_file(photo(20, 10), {}), png_file(photo(20, 10), {}), tiff_file(photo(20, 10), {}),
                             png_file(photo(20, 10), {.kind = PngKind::rgb_alpha, .opaque = true}),
                             tiff_file(photo(20, 10), tiff_spec(TiffKind::rgb_alpha, 8))}) {
    const RunResult run = xdlhost({"convert", put("in", image), file("out.jpg")});
    ASSERT_EQ(run.status, status_ok) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

// The two widths sit on either side of the limit, and comparing against the flag checks both that
// 65501 warns and that 65500 does not. The warning leaves the exit status at success.
TEST_F(CliTest, SidesAbove65500AreWarnedAbout) {
  // One row of a PBM is small however wide: 8 KiB for 65501 pixels.
  for (const auto& [width, warned] : {std::pair{65500, false}, std::pair{65501, true}}) {
    const RunResult run = xdlhost({"convert", put("wide.pbm", pbm_file(bilevel(width, 1), false)), file("out.jpg")});
    ASSERT_EQ(run.status, status_ok) << run.err;
    EXPECT_EQ(run.err.find("many decoders") != std::string::npos, warned) << width << ": " << run.err;
  }
  // 65535 is the largest side a JPEG header can hold, here as the height.
  const RunResult tall = xdlhost({"convert", put("tall.pbm", pbm_file(bilevel(1, 65535), false)), file("out.jpg"),
                                  "--quiet"});
  EXPECT_EQ(tall.status, status_ok);
  EXPECT_EQ(tall.err, "") << "--quiet hushes the warning too";
}

}  // namespace
}  // namespace hosttest
