// What xdlhost refuses, and how: a message, the documented exit status, and
// no output file left behind.
#include <algorithm>
#include <filesystem>
#include <functional>

#include <zlib.h>

#include "tests/host/support/param_name.h"
#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/library_files.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// Gives the valid 40x30 file that many cases below damage. Depth 24 is made from the photo;
// another depth is passed on to indexed() as well, so that picture and header agree on it.
Bytes plain_bmp(uint16_t bits = 24) {
  return bits == 24 ? bmp_file(photo(40, 30), {}) : bmp_file(indexed(40, 30, bits), {.bits = bits});
}

// Takes the file by value, so the change is made to a copy. One header field is overwritten and
// the size stays the same, which keeps the fault to that field.
Bytes with32(Bytes file, size_t offset, uint32_t value) {
  put32(file, offset, value);
  return file;
}

// An 8-bit RLE8 BMP 4 pixels wide and 2 high around the given pixel data.
Bytes rle8_bmp(const Bytes& data) {
  // The header promises 4x2 pixels, so the data alone decides the outcome. {5, 1, 0, 1} is a run
  // of five pixels in a row of four. {0, 2, 1, 3, 0, 1} is a delta of one right and three down, in
  // an image two rows high. {4, 1, 0, 0} fills one row, ends the line and then stops without the
  // end-of-bitmap pair 0, 1.
  return with_pixel_data(bmp_file(indexed(4, 2, 8), {.bits = 8, .compression = BmpCompression::rle8}), data);
}

// Copies by the string's own length, so zero bytes survive. A literal holding zeros must therefore
// come in as std::string(literal, length); built from the bare literal, the string would stop at
// its first zero.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A PNG whose header says it is `width` pixels wide, its checksum made good.
Bytes png_of_width(uint32_t width) {
  Bytes file = png_file(photo(4, 4), {});
  constexpr size_t header_type = 12;  // after the signature and the length
  put32(file, header_type + 4, 0);
  // PNG stores numbers with the high byte first, so the bytes are placed one by one: a width of
  // 70000 is 0x00011170 and becomes 00 01 11 70.
  for (int i = 0; i < 4; ++i) file[header_type + 4 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
  // A PNG chunk's checksum covers its type (4 bytes) and data (13 for the header) but not its
  // length. With the old checksum left in, the header would count as corrupt and its width would
  // not be what gets refused.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + header_type, 4 + 13));
  // The checksum follows the type and data, 4 + 13 = 17 bytes after the start of the type, again
  // high byte first.
  for (int i = 0; i < 4; ++i) file[header_type + 17 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return file;
}

// A baseline JPEG whose frame header says another process or precision.
Bytes jpeg_with_frame(uint8_t sof_marker, uint8_t precision) {
  Bytes file = jpeg_file(photo(40, 30), {});
  // Starts after the two-byte start-of-image marker. The bound i + 4 < size keeps the precision
  // byte, the furthest one touched, inside the file.
  for (size_t i = 2; i + 4 < file.size(); ++i) {
    // FF C0 opens a baseline frame header. Two length bytes follow the marker, which puts the
    // sample precision at i + 4.
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      // Only the marker and the precision change; the rest remains baseline data. That is enough
      // because the cases expect a refusal that names the process or the precision: C1 with 12
      // bits, C3 for lossless, C5 for hierarchical.
      file[i + 1] = sof_marker;
      file[i + 4] = precision;
      return file;
    }
  }
  // With no frame header found the result is empty. The case then fails visibly, since an empty
  // file is refused with a different message from the one it expects.
  return {};
}

// One refusal: how to build the file and what xdlhost must say about it.
struct BadInput {
  const char* name;
  // A function rather than ready bytes, so the file is built when its own test runs and not while
  // the table is being initialised.
  std::function<Bytes()> make;
  // Looked up as a substring of the error output, so a row may give just the telling part of a
  // longer message.
  const char* message;
};

// Each row should break one thing, so that its message can come from one cause. For instance, the
// P3 text declares 2x2 pixels, which takes 12 samples, and supplies 11; the 8-bit BMP claims 300
// palette entries where an index can reach 256. Row names become part of test names, so keep them
// unique and limited to letters, digits and underscores, as GoogleTest requires.
const BadInput bad_inputs[] = {
    {"truncated_bmp", [] { Bytes f = plain_bmp(); f.resize(f.size() / 2); return f; }, "truncated BMP"},
    {"truncated_bmp_header", [] { Bytes f = plain_bmp(); f.resize(30); return f; }, "truncated BMP header"},
    {"bmp_embedded_jpeg", [] { return with32(plain_bmp(), bmp_offset_compression, 4); },
     "unsupported BMP compression 4"},
    {"bmp_unknown_compression", [] { return with32(plain_bmp(), bmp_offset_compression, 9); },
     "unsupported BMP compression 9"},
    {"bmp_two_bit_depth", [] { Bytes f = plain_bmp(); put16(f, bmp_offset_bits, 2); return f; },
     "unsupported BMP depth"},
    {"bmp_too_wide", [] { return with32(plain_bmp(), bmp_offset_width, 70000); }, "image too large"},
    {"bmp_zero_height", [] { return with32(plain_bmp(), bmp_offset_height, 0); }, "bad image size"},
    {"bmp_pixels_past_the_end", [] { return with32(plain_bmp(), bmp_offset_pixels, 1u << 30); },
     "past the end of the file"},
    {"bmp_palette_too_long", [] { return with32(plain_bmp(8), bmp_offset_colours_used, 300); },
     "palette of 300 colours"},
    {"bmp_masks_all_zero",
     [] { return bmp_file(photo(40, 30), {.bits = 16, .compression = BmpCompression::bitfields}); },
     "bit-field masks are all zero"},
    {"bmp_rle8_run_past_row", [] { return rle8_bmp({5, 1, 0, 1}); }, "past the end of a row"},
    {"bmp_rle8_delta_past_image", [] { return rle8_bmp({0, 2, 1, 3, 0, 1}); }, "delta moves past the image"},
    {"bmp_rle8_data_ends_early", [] { return rle8_bmp({4, 1, 0, 0}); }, "truncated RLE data"},
    {"pnm_truncated", [] { Bytes f = pnm_file(photo(40, 30), false); f.resize(f.size() - 1); return f; },
     "truncated PNM"},
    {"pnm_ascii_too_few_samples", [] { return text("P3\n2 2\n255\n1 2 3 4 5 6 7 8 9 1 2\n"); },
     "truncated ASCII PNM"},
    {"pnm_ascii_not_a_number", [] { return text("P2\n2 2\n255\n1 2 x 4\n"); }, "not a number"},
    {"pbm_ascii_bad_bit", [] { return text("P1\n2 2\n0 1 2 0\n"); }, "not 0 or 1"},
    {"pam", [] { return text("P7\nWIDTH 2\n"); }, "PAM files (P7) are not supported"},
    {"tiff_cut_in_the_pixels",
     [] { Bytes f = tiff_file(photo(300, 200), {}); f.resize(f.size() / 2); return f; }, "damaged TIFF"},
    {"tiff_header_only", [] { return text(std::string("II*\0\x08\0\0\0", 8)); }, "damaged TIFF"},
    {"gif_cut_in_the_pixels",
     [] { Bytes f = gif_file(indexed(300, 200, 8), {}); f.resize(f.size() / 2); return f; }, "damaged GIF"},
    {"gif_header_only", [] { return text("GIF89a"); }, "damaged GIF"},
    {"jpeg_cut_in_the_pixels",
     [] { Bytes f = jpeg_file(photo(300, 200), {}); f.resize(f.size() * 2 / 3); return f; }, "damaged JPEG"},
    {"jpeg_header_only", [] { return Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00}; }, "damaged JPEG"},
    // JPEG that libjpeg-turbo does not decode is unsupported, not damaged.
    {"jpeg_12_bit", [] { return jpeg_with_frame(0xC1, 12); },
     "12-bit JPEG is not supported by this build's libjpeg (it decodes 8-bit samples only)"},
    {"jpeg_lossless", [] { return jpeg_with_frame(0xC3, 8); }, "lossless JPEG is not supported by libjpeg"},
    {"jpeg_hierarchical", [] { return jpeg_with_frame(0xC5, 8); }, "hierarchical JPEG is not supported by libjpeg"},
    {"jpeg_ls", [] { return Bytes{0xFF, 0xD8, 0xFF, 0xF7, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00}; },
     "JPEG-LS is not supported by libjpeg"},
    {"pnm_maxval_zero", [] { return text("P5\n2 2\n0\nabcd"); }, "bad PNM maxval"},
    {"png_too_wide", [] { return png_of_width(70000); }, "image too large"},
    {"png_cut_in_the_pixels",
     [] { Bytes f = png_file(photo(300, 200), {}); f.resize(f.size() * 2 / 3); return f; }, "damaged PNG"},
    {"webp_cut_in_the_pixels",
     [] { Bytes f = webp_file(photo(300, 200), {.lossless = false}); f.resize(f.size() / 2); return f; },
     "damaged WebP: the file ends early"},
    {"webp_bitstream_garbled",
     [] { Bytes f = webp_file(photo(300, 200), {}); std::fill(f.begin() + 30, f.end(), 0xA5); return f; },
     "damaged WebP: bad bitstream"},
    {"not_an_image", [] { return text("hello, world\n"); }, "not a BMP, PNM, PNG, TIFF, GIF, JPEG or WebP image"},
    {"empty_file", [] { return Bytes{}; }, "empty file"},
    // Formats xdlhost does not read, named by their signature with a converter.
    {"heic", [] { return text(std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)); },
     "HEIF image, which xdlhost does not read; convert it first, e.g. with heif-convert"},
    {"avif_behind_a_generic_brand",
     [] { return text(std::string("\0\0\0\x1C" "ftypmif1\0\0\0\0mif1miafavif", 28)); }, "AVIF image"},
    {"jpeg_2000", [] { return text(std::string("\0\0\0\x0CjP  \r\n\x87\n\0\0\0\x14" "ftypjp2 ", 20)); },
     "JPEG 2000 image, which xdlhost does not read; convert it first, e.g. with opj_decompress"},
    {"jpeg_2000_codestream", [] { return Bytes{0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x2F}; }, "JPEG 2000 image"},
    {"jpeg_xl", [] { return Bytes{0xFF, 0x0A, 0xFA, 0x7F}; }, "JPEG XL image, which xdlhost does not read"},
    {"photoshop", [] { return text(std::string("8BPS\0\x01\0\0\0\0\0\0\0\x03", 14)); }, "Photoshop (PSD) image"},
};

// Joins the CLI fixture to a BadInput parameter, so each table row runs and is reported as a test
// of its own.
class Refusals : public CliTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(Refusals, InputIsRefusedWithoutOutput) {
  // The name has no extension, so the format has to be recognised from the bytes alone.
  const std::string input = put("input", GetParam().make());
  const std::string output = file("out.jpg");
  const RunResult run = xdlhost({"convert", input, output});
  // Damaged, unsupported and foreign files all share this status; the message check below is what
  // tells them apart.
  EXPECT_EQ(run.status, status_input) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(input), std::string::npos) << "the message names the input: " << run.err;
  // Matters most for the files cut in their pixels, whose headers are intact and whose damage may
  // show only once decoding is under way.
  EXPECT_FALSE(fs::exists(output));
}

INSTANTIATE_TEST_SUITE_P(BadInputs, Refusals, ::testing::ValuesIn(bad_inputs), ParamName());

// HTML under a picture's name, as a failed download leaves it. The refusal has to quote the
// extension as the user spelled it, here in capitals, and not stop at the general message for
// unknown data.
TEST_F(CliTest, AFileNamedAsAFormatWithoutItsSignatureSaysSo) {
  const RunResult run = xdlhost({"convert", put("photo.PNG", text("<html>not found</html>")), file("out.jpg")});
  EXPECT_EQ(run.status, status_input);
  EXPECT_NE(run.err.find("image (its name ends in .PNG, but it has no PNG signature)"), std::string::npos) << run.err;
}

TEST_F(CliTest, MissingInputsAreInputErrors) {
  fs::create_directory(file("folder"));
  // A symbolic link can be made before its target exists, so loop-a may point to loop-b first. The
  // second link closes the circle, and opening either one then fails without reaching a file.
  fs::create_symlink(file("loop-b"), file("loop-a"));
  fs::create_symlink(file("loop-a"), file("loop-b"));
  for (const auto& [input, message] : {std::pair{file("nothing.bmp"), "no such file"},
                                       std::pair{file("folder"), "is a directory"},
                                       std::pair{file("loop-a"), "a loop of symbolic links"}}) {
    const RunResult run = xdlhost({"convert", input, file("out.jpg")});
    EXPECT_EQ(run.status, status_input);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  // The three runs share one output path and nothing here deletes it between them, so a single
  // check at the end covers them all.
  EXPECT_FALSE(fs::exists(file("out.jpg")));
}

// Each command line has to be turned down for its arguments, with the usage status, some message
// and no output. The input is a valid picture, so a failure cannot be blamed on its contents.
TEST_F(CliTest, UsageErrors) {
  const std::string input = put("in.bmp", plain_bmp());
  const std::string output = file("out.jpg");
  // Limits are tried from both sides: qualities 0 and 101, shards 0/3 and 4/3. Other rows use
  // options that are refused with this command, such as -j, -r or --update with convert, or leave
  // out a value, an input or an output.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"convert", input},
      {"convert", input, output, "extra"},
      {"convert", input, ""},
      {"convert", input, output, "-q", "0"},
      {"convert", input, output, "-q", "101"},
      {"convert", input, output, "-q", "high"},
      {"convert", input, output, "-q"},
      {"convert", input, output, "--option", "LOSSY_QUALITY=" + std::string(128, '9')},
      {"convert", input, output, "--option", "no-equals-sign"},
      {"convert", input, output, "--option", "=90"},
      {"convert", input, output, "--rows-per-block", "0"},
      {"convert", input, output, "--bogus"},
      {"convert", input, output, "-j", "2"},
      {"convert", input, output, "--quiet", "--verbose"},
      {"batch", input},
      {"batch", "-o", file("dir")},
      {"convert", input, output, "-r"},
      {"convert", input, output, "--update"},
      {"batch", "-o", file("dir"), "--shard", "0/3", input},
      {"batch", "-o", file("dir"), "--shard", "4/3", input},
      {"batch", "-o", file("dir"), "--files-from", ""},
      {"batch", "-o", file("dir"), "-", input},
      {"info", "-q", "50"},
  };
  for (const auto& arguments : cases) {
    const RunResult run = xdlhost(arguments);
    std::string shown;
    // The cases run in one test body, so the joined arguments are what identifies the failing one
    // in the report.
    for (const auto& a : arguments) shown += a + " ";
    EXPECT_EQ(run.status, status_usage) << shown << "\n" << run.err;
    EXPECT_FALSE(run.err.empty()) << shown;
    EXPECT_FALSE(fs::exists(output)) << shown;
  }
}

// Input and output are the same path. This counts as a usage error, and the file has to keep its
// bytes.
TEST_F(CliTest, OutputThatWouldOverwriteTheInputIsRefused) {
  const Bytes original = plain_bmp();
  const std::string input = put("in.bmp", original);
  const RunResult run = xdlhost({"convert", input, input});
  EXPECT_EQ(run.status, status_usage);
  // The status alone would not show whether the file had been truncated before the refusal, hence
  // the comparison of contents.
  EXPECT_TRUE(read_file(input) == original);
}

TEST_F(CliTest, OutputErrors) {
  const std::string input = put("in.bmp", plain_bmp());
  fs::create_directory(file("folder"));
  struct Case {
    std::string output;
    const char* message;
  };
  // The first two paths fail on opening: one has no parent folder, the other is itself a folder.
  // On Linux /dev/full opens normally and fails each write for lack of space, which reaches the
  // separate message for writing.
  for (const Case& c : {Case{file("missing/out.jpg"), "cannot create the file"},
                        Case{file("folder"), "cannot create the file"},
                        Case{"/dev/full", "writing failed"}}) {
    const RunResult run = xdlhost({"convert", input, c.output});
    EXPECT_EQ(run.status, status_output) << c.output << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.output), std::string::npos) << "the message names the output: " << run.err;
  }
  // The folder is empty, so a clean-up that simply removed the output path after a failure could
  // delete it. Whatever stood there before the run has to survive.
  EXPECT_TRUE(fs::is_directory(file("folder")));
  EXPECT_TRUE(fs::is_character_file("/dev/full")) << "a device is never removed";
}

TEST_F(CliTest, PluginErrors) {
  const std::string input = put("in.bmp", plain_bmp());
  struct Case {
    std::vector<std::string> arguments;
    RunOptions options;
    const char* message;
  };
  // The failures come at different stages: the library is not there, it is a library but not a
  // plug-in, or the file, here a BMP, is no library at all. The third row names the missing file
  // through XDLHOST_PLUGIN instead of --plugin and must end in the same message.
  const Case cases[] = {
      {{"convert", input, file("out.jpg"), "--plugin", file("none.so")}, {}, "no such plug-in library"},
      {{"convert", input, file("out.jpg"), "--plugin", PLATFORM_LIBRARY_PATH}, {}, "not a KVXDL plug-in"},
      {{"convert", input, file("out.jpg")}, {{{"XDLHOST_PLUGIN", file("none.so")}}, {}}, "no such plug-in library"},
      {{"info", "--plugin", input}, {}, "cannot be loaded"},
  };
  for (const Case& c : cases) {
    const RunResult run = xdlhost(c.arguments, c.options);
    EXPECT_EQ(run.status, status_plugin) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(file("out.jpg")));
}

// What the host makes of each error a plug-in reports, and of a plug-in
// that refuses a block or leaves its output open.
TEST_F(CliTest, PluginReportsBecomeFailuresOfTheConversion) {
  const std::string input = put("in.bmp", plain_bmp());
  struct Case {
    const char* mode;
    int status;
    const char* message;
  };
  // The status follows the cause and not the reporter: error 2, a failed header write, is an
  // output error; error 5, a bitmap that cannot be encoded, is an input error; error 4, lack of
  // memory, stays with the plug-in.
  const Case cases[] = {
      {"code2", status_output, "writing the JPEG header failed (FAKE.KXF error 2)"},
      {"code4", status_plugin, "the plug-in ran out of memory (FAKE.KXF error 4)"},
      {"code5", status_input, "cannot encode this bitmap (bit depth or size) (FAKE.KXF error 5)"},
      {"silent", status_plugin, "could not begin the job"},
      {"refuse_block", status_plugin, "refused a block"},
      {"end_fails", status_plugin, "the plug-in could not end the job"},
      {"leave_open", status_plugin, "the plug-in left the output open at the end"},
  };
  const std::string output = file("out.jpg");
  for (const Case& c : cases) {
    // FAKE_MODE travels as an ordinary plug-in option, so the fake plug-in is told how to
    // misbehave through the same command line a user has.
    const RunResult run =
        xdlhost({"convert", input, output, "--plugin", FAKE_PLUGIN_PATH, "--option", std::string("FAKE_MODE=") + c.mode});
    EXPECT_EQ(run.status, c.status) << c.mode << ": " << run.err;
    EXPECT_NE(run.err.find(output + ": "), std::string::npos) << "names the output: " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Checked after each run because the path is reused: a file left by one mode would otherwise
    // be taken for the next one's.
    EXPECT_FALSE(fs::exists(output)) << c.mode;
  }
}

TEST_F(CliTest, InfoShowsWhatThePluginReports) {
  // Runs once with the default plug-in and once with XDLHOST_PLUGIN set; both must report the same
  // details.
  for (const RunOptions& options : {RunOptions{}, RunOptions{{{"XDLHOST_PLUGIN", PLUGIN_PATH}}, {}}}) {
    const RunResult run = xdlhost({"info"}, options);
    ASSERT_EQ(run.status, status_ok) << run.err;
    const std::string out(run.out.begin(), run.out.end());
    EXPECT_NE(out.find("JPG;JPEG (*.JPG)"), std::string::npos) << out;
    EXPECT_NE(out.find("1.00"), std::string::npos) << out;
    EXPECT_NE(out.find("0xF8"), std::string::npos) << out;
  }
}

TEST_F(CliTest, HelpAndVersion) {
  const RunResult help = xdlhost({"--help"});
  EXPECT_EQ(help.status, status_ok);
  EXPECT_NE(std::string(help.out.begin(), help.out.end()).find("xdlhost convert IN OUT"), std::string::npos);
  const RunResult version = xdlhost({"--version"});
  EXPECT_EQ(version.status, status_ok);
  // rfind with position 0 can match only at the very start, so this tests for a prefix: 0 if the
  // output begins with the program's name, npos otherwise.
  EXPECT_EQ(std::string(version.out.begin(), version.out.end()).rfind("xdlhost ", 0), 0u);
}

}  // namespace
}  // namespace hosttest
