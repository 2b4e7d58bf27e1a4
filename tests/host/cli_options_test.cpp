// The command line's habits: usage when run alone, help per command, -q90,
// the LOSSY_QUALITY warning, no JPEG onto a terminal, a progress bar that
// fits the terminal, the batch tally.
#include <filesystem>
#include <sstream>

#include "host/cli/batch_tally.h"
#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// Runs the command-line program with chosen arguments and checks its exit status and what it
// writes to its output and error streams. Inputs are small BMP files put in place by the fixture,
// and RunOptions makes a stream look like a terminal where behaviour depends on one. Requested
// help is expected on the output stream with success, while mistakes in usage give status_usage.
// The last test needs no process: it hands made-up job results straight to the tally functions.
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(CliTest, AloneItPrintsTheUsageAsAnError) {
  const RunResult run = xdlhost({});
  EXPECT_EQ(run.status, status_usage);
  EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("xdlhost convert IN OUT"), std::string::npos) << run.err;
}

TEST_F(CliTest, HelpPerCommand) {
  // Each row needs one text present and one absent, so a help page that simply printed the usage
  // of all commands would fail. The bare "help" row has nothing to exclude and uses a text that
  // cannot match.
  struct Case {
    std::vector<std::string> arguments;
    const char* shown;
    const char* not_shown;
  };
  const Case cases[] = {
      {{"help", "convert"}, "usage: xdlhost convert IN OUT", "--jobs"},
      {{"convert", "--help"}, "usage: xdlhost convert IN OUT", "--jobs"},
      {{"help", "batch"}, "-j, --jobs N", "xdlhost info"},
      {{"batch", "-h"}, "-o, --output-dir DIR", "xdlhost info"},
      {{"help", "info"}, "usage: xdlhost info", "--quality"},
      {{"help"}, "xdlhost batch -o DIR", "no such text"},
  };
  for (const Case& c : cases) {
    const RunResult run = xdlhost(c.arguments);
    const std::string out = text_of(run.out);
    EXPECT_EQ(run.status, status_ok) << c.arguments[0];
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.arguments[0] << ": " << out;
    EXPECT_EQ(out.find(c.not_shown), std::string::npos) << c.arguments[0] << ": " << out;
  }
  // An unknown topic is a usage error, not a fallback to the general help.
  EXPECT_EQ(xdlhost({"help", "frobnicate"}).status, status_usage);
}

TEST_F(CliTest, QualityAttachedToItsLetter) {
  const std::string input = put("in.bmp", bmp_file(photo(40, 30), {}));
  const Bytes attached = convert(input, {"-q90"});
  EXPECT_EQ(attached, convert(input, {"-q", "90"}));
  // Without this the equality above would also hold if the quality were ignored altogether.
  EXPECT_NE(attached, convert(input, {"-q", "50"}));
  EXPECT_EQ(xdlhost({"convert", input, file("x.jpg"), "-q0"}).status, status_usage);
  EXPECT_EQ(xdlhost({"convert", input, file("x.jpg"), "-qhigh"}).status, status_usage);
}

TEST_F(CliTest, QualityOptionTextsThatAreNotOneToHundredAreWarnedAbout) {
  const std::string input = put("in.bmp", bmp_file(photo(40, 30), {}));
  // 1 and 100 are the accepted ends, 0 and 101 their nearest neighbours outside. "85%" begins with
  // a valid number but still warns, so the whole text is judged. Unlike -q0, which is refused,
  // these values only warn and the conversion succeeds.
  const std::pair<const char*, bool> cases[] = {{"90", false}, {"1", false}, {"100", false}, {"abc", true},
                                                {"0", true},   {"101", true}, {"85%", true}, {"", true}};
  for (const auto& [value, warned] : cases) {
    const RunResult run = xdlhost({"convert", input, file("out.jpg"), "--option", std::string("LOSSY_QUALITY=") + value});
    EXPECT_EQ(run.status, status_ok) << value << ": " << run.err;
    EXPECT_EQ(run.err.find("warning: LOSSY_QUALITY") != std::string::npos, warned) << value << ": " << run.err;
  }
  // The text still goes to the plug-in, which reads it its own way.
  const RunResult quiet = xdlhost({"convert", input, file("out.jpg"), "--option", "LOSSY_QUALITY=abc", "--quiet"});
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CliTest, NoJpegOntoATerminal) {
  const std::string input = put("in.bmp", bmp_file(photo(40, 30), {}));
  RunOptions on_terminal;
  on_terminal.output_on_terminal = true;
  // The "-" sends the JPEG to standard output, which is what makes the terminal matter; the same
  // options with a file name succeed below.
  const RunResult run = xdlhost({"convert", input, "-"}, on_terminal);
  EXPECT_EQ(run.status, status_usage);
  EXPECT_NE(run.err.find("terminal"), std::string::npos) << run.err;
  // A file name on a terminal is fine.
  EXPECT_EQ(xdlhost({"convert", input, file("out.jpg")}, on_terminal).status, status_ok);
}

TEST_F(CliTest, ProgressBarFitsTheTerminal) {
  const std::string input = put("in.bmp", bmp_file(photo(200, 400), {}));
  for (int columns : {30, 60, 120}) {
    RunOptions options;
    options.error_terminal_columns = columns;
    // 400 rows in blocks of 8 make 50 blocks, enough steps for the bar to be redrawn at many
    // stages.
    const RunResult run = xdlhost({"convert", input, file("out.jpg"), "--rows-per-block", "8"}, options);
    ASSERT_EQ(run.status, status_ok) << run.err;
    // Proves that a bar was drawn at all; otherwise the loop below could skip every piece and pass
    // without checking anything.
    EXPECT_NE(run.err.find("100%"), std::string::npos) << run.err;
    // Each redraw starts with a carriage return; none may reach the last column.
    std::stringstream lines(run.err);
    std::string line;
    while (std::getline(lines, line)) {
      std::stringstream draws(line);
      std::string draw;
      while (std::getline(draws, draw, '\r')) {
        if (draw.find('%') == std::string::npos) continue;  // the summary line is not the bar
        // Strictly less, so 30 columns allow at most 29 characters. Text that fills the last
        // column can wrap, and the next carriage return would then go back to the start of the
        // wrong line.
        EXPECT_LT(draw.size(), static_cast<size_t>(columns)) << columns << " columns: '" << draw << "'";
      }
    }
  }
}

TEST_F(CliTest, BatchEndsWithATally) {
  const std::string good = put("good.bmp", bmp_file(photo(20, 10), {}));
  // Only the two signature letters and two more bytes, too short for a BMP header. It stands
  // between two good files so that the tally of 2 converted shows the batch went on after the
  // failure.
  const std::string bad = put("bad.bmp", Bytes{'B', 'M', 1, 2});
  const std::string other = put("other.bmp", bmp_file(photo(10, 20), {}));
  const RunResult run = xdlhost({"batch", "-o", file("out"), good, bad, other});
  EXPECT_EQ(run.status, status_input);
  EXPECT_NE(run.err.find("batch: 2 converted, 1 failed, 0 skipped"), std::string::npos) << run.err;
  const RunResult quiet = xdlhost({"batch", "-o", file("out2"), good, bad, "--quiet"});
  // Looks for the tally alone, as this run also has a failed input and its error text is not under
  // test.
  EXPECT_EQ(quiet.err.find("batch:"), std::string::npos) << quiet.err;
  const RunResult fine = xdlhost({"batch", "-o", file("out3"), good, other});
  EXPECT_EQ(fine.err, "") << "all well and no terminal: nothing to say";
}

// A cancelled outcome alone counts as failed, since the job had begun; with skipped set as well it
// counts as skipped and its input is named. Results pair with names by position: a.bmp keeps the
// default result and counts as converted, b.bmp failed, c.bmp and d.bmp were skipped.
TEST(BatchTally, NamesWhatACancelSkipped) {
  using kvhost::JobResult;
  using kvhost::Outcome;
  std::vector<JobResult> results(4);
  results[1].outcome = Outcome::cancelled;  // cancelled while it ran
  results[2].outcome = Outcome::cancelled;
  results[2].skipped = kvhost::Skip::cancelled;
  results[3].outcome = Outcome::cancelled;
  results[3].skipped = kvhost::Skip::cancelled;
  EXPECT_EQ(kvhost::cli::batch_tally({"a.bmp", "b.bmp", "c.bmp", "d.bmp"}, results),
            "batch: 1 converted, 1 failed, 2 skipped (cancelled before they began: c.bmp d.bmp)");
  EXPECT_TRUE(kvhost::cli::anything_went_wrong(results));
  // Default results mean success, so three of them report no trouble.
  EXPECT_FALSE(kvhost::cli::anything_went_wrong(std::vector<JobResult>(3)));
}

}  // namespace
}  // namespace hosttest
