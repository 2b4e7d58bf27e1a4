// How xdlhost drives jobs: blocks, quality, batch threads, cancellation,
// standard input and output.
#include <filesystem>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/jpeg_check.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// The default height of 300 is what the block sizes and cancellation points below are chosen for.
Bytes photo_bmp(int w = 150, int h = 300) { return bmp_file(photo(w, h), {}); }

// The row counts go round the edges: 1 and 3 are less than a row of MCUs, 16 is the MCU height of
// a 4:2:0 JPEG, and 17 never lines up with it, giving 17 full blocks and one of 11 rows. 299
// leaves a last block of a single row, 300 takes the image at once, and 65535 asks for more than
// there is.
TEST_F(CliTest, BlockSizesGiveTheSameBytes) {
  const std::string input = put("in.bmp", photo_bmp());
  const Bytes reference = convert(input);
  // Without this, conversions that all gave nothing would compare equal and pass.
  ASSERT_FALSE(reference.empty());
  for (const char* rows : {"1", "3", "16", "17", "299", "300", "65535"}) {
    EXPECT_TRUE(convert(input, {"--rows-per-block", rows}) == reference) << rows << " rows per block";
  }
}

TEST_F(CliTest, QualityReachesThePlugin) {
  const std::string input = put("in.bmp", photo_bmp());
  // In the classic arithmetic, which takes the text as it comes.
  const Bytes standard = convert(input, {"--exact"});
  // Two qualities on either side of the default, so that both the tables and the file size can be
  // compared.
  const Bytes low = convert(input, {"-q", "30", "--exact"});
  const Bytes high = convert(input, {"-q", "90", "--exact"});
  EXPECT_TRUE(convert(input, {"-q", "75", "--exact"}) == standard) << "75 is the plug-in's default";
  // The quantisation tables show directly that the number arrived; a different size alone could
  // have other causes.
  EXPECT_FALSE(quantisation_segments(low) == quantisation_segments(high));
  EXPECT_FALSE(quantisation_segments(low) == quantisation_segments(standard));
  EXPECT_LT(low.size(), high.size());
  // Any key goes through --option; 127 characters is the most a value may have.
  EXPECT_TRUE(convert(input, {"--option", "LOSSY_QUALITY=90", "--exact"}) == high);
  // The value is "90" and 125 spaces, exactly 127 characters. The spaces must not change the
  // result.
  EXPECT_TRUE(convert(input, {"--option", "LOSSY_QUALITY=90" + std::string(125, ' '), "--exact"}) == high);
  // A key with no meaning to the plug-in is accepted and leaves the output alone.
  EXPECT_TRUE(convert(input, {"--option", "OTHER=5", "--exact"}) == standard);
}

// Without --exact a plain number (or none: 75) goes to the plug-in with the
// word "precise" after it; any other text goes as it is. -v names the
// arithmetic the text asks for.
TEST_F(CliTest, PreciseUnlessExact) {
  // The two expected results are made by writing the word out under --exact, where the host adds
  // nothing. The shorter forms are then held against them.
  const std::string input = put("in.bmp", photo_bmp());
  const Bytes precise75 = convert(input, {"--option", "LOSSY_QUALITY=75 precise", "--exact"});
  const Bytes precise90 = convert(input, {"--option", "LOSSY_QUALITY=90 precise", "--exact"});
  // The two arithmetics must differ on this photo, or the equalities below would prove nothing.
  EXPECT_FALSE(precise75 == convert(input, {"--exact"}));
  EXPECT_TRUE(convert(input) == precise75);
  EXPECT_TRUE(convert(input, {"-q", "90"}) == precise90);
  EXPECT_TRUE(convert(input, {"--option", "LOSSY_QUALITY=90"}) == precise90);
  // The text "90 x" is no plain number, so nothing is added, and the result is that of 90 in the
  // classic arithmetic.
  EXPECT_TRUE(convert(input, {"--option", "LOSSY_QUALITY=90 x"}) == convert(input, {"-q", "90", "--exact"}));

  // The comma and the line end pin the word to the end of its line. The last case shows that the
  // text decides: spaces and capitals are accepted, and --exact does not take back a "precise"
  // that the user wrote.
  const struct {
    std::vector<std::string> options;
    const char* arithmetic;
  } cases[] = {{{}, ", precise\n"},
               {{"--exact"}, ", exact\n"},
               {{"--option", "LOSSY_QUALITY=90 x"}, ", exact\n"},
               {{"--option", "LOSSY_QUALITY= 90 PRECISE ", "--exact"}, ", precise\n"}};
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"convert", input, file("v.jpg"), "-v"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult run = xdlhost(arguments);
    EXPECT_EQ(run.status, status_ok) << run.err;
    EXPECT_NE(run.err.find(c.arithmetic), std::string::npos) << run.err;
  }
}

TEST_F(CliTest, StandardInputAndOutput) {
  const std::string bmp = put("in.bmp", photo_bmp());
  const std::string png = put("in.png", png_file(photo(150, 300), {}));
  const Bytes reference = convert(bmp);
  for (const std::string& input : {bmp, png}) {
    // The second argument gives the environment and then the file fed to standard input. Both
    // inputs hold the same photo, so one reference serves for both, and any message on standard
    // output would break the equality.
    const RunResult piped = xdlhost({"convert", "-", "-"}, {{}, input});
    EXPECT_EQ(piped.status, status_ok) << piped.err;
    EXPECT_TRUE(piped.out == reference) << input;
  }
}

class BatchTest : public CliTest {
 protected:
  // One input of each kind, some of them several times the work of others.
  std::vector<std::string> put_samples() {
    // The stems must stay distinct, because a batch names each output after the stem. Work is
    // uneven on purpose: colour.bmp has 65163 pixels and mono.bmp 5917, so jobs are likely to end
    // in another order than they started.
    return {
        put("colour.bmp", bmp_file(photo(321, 203), {})),
        put("tall.bmp", bmp_file(photo(64, 900), {.top_down = true})),
        put("grey.pgm", pnm_file(grey_photo(200, 150), true)),
        put("mono.bmp", bmp_file(indexed(97, 61, 1), {.bits = 1})),
        put("sixteen.bmp", bmp_file(indexed(130, 70, 4), {.bits = 4, .compression = BmpCompression::rle4})),
        put("indexed.bmp", bmp_file(indexed(250, 130, 8), {.bits = 8})),
        put("photo.ppm", pnm_file(photo(180, 333), false)),
        put("picture.png", png_file(photo(222, 111), {})),
        put("wide.png", png_file(grey_photo(700, 40), {PngKind::grey, 8, true})),
        put("bits.bmp", bmp_file(photo(99, 99), {.bits = 16})),
    };
  }
};

TEST_F(BatchTest, GivesTheBytesOfSingleConversions) {
  const auto inputs = put_samples();
  // Eight threads for ten inputs, so at least one thread has to take a second job and any state
  // left from the first would show in the bytes.
  std::vector<std::string> arguments = {"batch", "-j", "8", "-o", file("batch")};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  const RunResult run = xdlhost(arguments);
  ASSERT_EQ(run.status, status_ok) << run.err;
  for (const std::string& input : inputs) {
    const fs::path written = fs::path(file("batch")) / (fs::path(input).stem().string() + ".jpg");
    const Bytes single = convert(input);
    ASSERT_FALSE(single.empty());
    EXPECT_TRUE(read_file(written) == single) << written;
  }
}

TEST_F(BatchTest, ReportsTheFailureAndConvertsTheRest) {
  const std::string good = put("good.bmp", photo_bmp(40, 40));
  // Just the signature and two more bytes: it looks like a BMP but ends inside the header.
  const std::string bad = put("bad.bmp", Bytes{'B', 'M', 0, 0});
  const std::string also_good = put("fine.pgm", pnm_file(grey_photo(30, 30), true));
  const RunResult run = xdlhost({"batch", "-j", "3", "-o", file("out"), good, bad, also_good});
  // One bad input decides the status of the whole batch, although the other two are converted.
  EXPECT_EQ(run.status, status_input);
  EXPECT_NE(run.err.find(bad), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(file("out/good.jpg")));
  EXPECT_TRUE(fs::exists(file("out/fine.jpg")));
  EXPECT_FALSE(fs::exists(file("out/bad.jpg")));
}

TEST_F(BatchTest, RefusesInputsThatWouldShareAnOutput) {
  // The folder has to exist before an input is put into it. Both inputs have the stem "same" and
  // would become out/same.jpg.
  fs::create_directory(file("a"));
  const std::string first = put("a/same.bmp", photo_bmp(20, 20));
  const std::string second = put("same.png", png_file(photo(20, 20), {}));
  const RunResult run = xdlhost({"batch", "-o", file("out"), first, second});
  EXPECT_EQ(run.status, status_usage);
  EXPECT_FALSE(fs::exists(file("out/same.jpg")));
}

// The test hook answers "cancel" at the chosen progress call, as Ctrl-C
// does; the job is still ended and its partial file removed.
TEST_F(CliTest, CancellationLeavesNoFile) {
  const std::string input = put("in.bmp", photo_bmp());
  // The first progress call and a later one. In blocks of 64 the 300 rows make five blocks, so
  // reaching call 40 there needs more than one progress call a block.
  for (const char* call : {"1", "40"}) {
    for (const char* rows : {"1", "64"}) {
      const RunResult run = xdlhost({"convert", input, file("out.jpg"), "--rows-per-block", rows},
                                    {{{"XDLHOST_CANCEL_AT_PROGRESS", call}}, {}});
      EXPECT_EQ(run.status, status_cancelled) << "call " << call << ", " << rows << " rows: " << run.err;
      EXPECT_NE(run.err.find("cancelled"), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(file("out.jpg")));
    }
  }
  // A call the job never reaches: nothing is cancelled and nothing changes.
  const RunResult run = xdlhost({"convert", input, file("out.jpg")}, {{{"XDLHOST_CANCEL_AT_PROGRESS", "100000"}}, {}});
  EXPECT_EQ(run.status, status_ok) << run.err;
  EXPECT_TRUE(read_file(file("out.jpg")) == convert(input));
}

TEST_F(BatchTest, CancellingLeavesNoFiles) {
  const auto inputs = put_samples();
  std::vector<std::string> arguments = {"batch", "-j", "4", "-o", file("batch")};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  const RunResult run = xdlhost(arguments, {{{"XDLHOST_CANCEL_AT_PROGRESS", "3"}}, {}});
  EXPECT_EQ(run.status, status_cancelled) << run.err;
  // is_empty throws if the folder is not there, so this also expects the batch to have created it.
  EXPECT_TRUE(fs::is_empty(file("batch")));
}

}  // namespace
}  // namespace hosttest
