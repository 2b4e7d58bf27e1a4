// Users' files survive whatever ends a conversion: a failure, a cancel, a
// signal, a batch onto its own input, two batches into one folder. Outputs
// that cannot seek (pipes) are written as streams.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

const Bytes precious = text("a file the user wants to keep");

// Temporary outputs left in a folder.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".part") found.push_back(entry.path().filename().string());
  }
  return found;
}

class FileSafety : public CliTest {
 protected:
  void SetUp() override { fs::create_directory(file("out")); }
  // out/kept.jpg, holding something that must survive.
  std::string kept_output() { return put("out/kept.jpg", precious); }
  void expect_kept_and_clean(const std::string& what) {
    EXPECT_TRUE(read_file(file("out/kept.jpg")) == precious) << what << ": the existing output was changed";
    EXPECT_TRUE(leftovers(file("out")).empty()) << what << ": " << leftovers(file("out")).front();
  }
  std::vector<std::string> fake(const std::string& mode) {
    return {"--plugin", FAKE_PLUGIN_PATH, "--option", "FAKE_MODE=" + mode};
  }
  // xdlhost with the fake plug-in in mode, once its job waits in a block.
  std::unique_ptr<RunningXdlhost> start_waiting(std::vector<std::string> arguments, const std::string& mode,
                                                const RunOptions& options = {}) {
    for (const auto& word : fake(mode)) arguments.push_back(word);
    auto running = std::make_unique<RunningXdlhost>(arguments, dir_.path(), options);
    EXPECT_TRUE(running->wait_for_error_text("waiting in a block", 10000));
    return running;
  }
  std::vector<std::string> convert_into_kept_output() {
    return {"convert", put("kept.bmp", bmp_file(photo(40, 40), {})), kept_output()};
  }
};

// `cp photo.png dl/holiday.jpg; xdlhost batch -o dl dl/holiday.jpg` and the
// same through links: refused before anything is opened.
TEST_F(FileSafety, BatchRefusesAnOutputThatIsOneOfItsInputs) {
  enum class Link { none, hard, symbolic };
  for (const Link link : {Link::none, Link::hard, Link::symbolic}) {
    fs::remove_all(file("out"));
    fs::create_directory(file("out"));
    // Its output is out/holiday.jpg: the input itself, or a link to it.
    const std::string input = link == Link::none ? put("out/holiday.jpg", png_file(photo(30, 20), {}))
                                                 : put("holiday.bmp", bmp_file(photo(30, 20), {}));
    if (link == Link::hard) fs::create_hard_link(input, file("out/holiday.jpg"));
    if (link == Link::symbolic) fs::create_symlink(input, file("out/holiday.jpg"));
    const Bytes original = read_file(input);
    const std::string other = put("other.bmp", bmp_file(photo(20, 20), {}));
    const RunResult run = xdlhost({"batch", "-o", file("out"), other, input});
    const int kind = static_cast<int>(link);
    EXPECT_EQ(run.status, status_usage) << kind << ": " << run.err;
    EXPECT_NE(run.err.find("would overwrite the input"), std::string::npos) << kind << ": " << run.err;
    EXPECT_TRUE(read_file(input) == original) << kind;
    EXPECT_FALSE(fs::exists(file("out/other.jpg"))) << kind << ": nothing is converted";
  }
}

// Every way a job can fail once the output is open, into an existing OUT.
TEST_F(FileSafety, FailedAndCancelledConversionsLeaveTheExistingOutput) {
  const std::string bmp = put("in.bmp", bmp_file(photo(150, 300), {}));
  Bytes cut_png = png_file(photo(300, 200), {});
  cut_png.resize(cut_png.size() * 2 / 3);
  const std::string damaged = put("damaged.png", cut_png);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // after convert IN OUT
    std::string input;
    RunOptions options;
    int status;
  };
  const Case cases[] = {
      {"damaged input", {}, damaged, {}, status_input},
      {"short header write", fake("code2"), bmp, {}, status_output},
      {"plug-in out of memory", fake("code4"), bmp, {}, status_plugin},
      {"refused block", fake("refuse_block"), bmp, {}, status_plugin},
      {"end reported as failed", fake("end_fails"), bmp, {}, status_plugin},
      {"output left open at the end", fake("leave_open"), bmp, {}, status_plugin},
      {"cancelled at once", {}, bmp, {{{"XDLHOST_CANCEL_AT_PROGRESS", "1"}}, {}}, status_cancelled},
      {"cancelled half-way", {"--rows-per-block", "1"}, bmp, {{{"XDLHOST_CANCEL_AT_PROGRESS", "40"}}, {}},
       status_cancelled},
  };
  for (const Case& c : cases) {
    const std::string output = kept_output();
    std::vector<std::string> arguments = {"convert", c.input, output};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = xdlhost(arguments, c.options);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    expect_kept_and_clean(c.name);
  }
  // A cancelled batch likewise.
  const std::string kept = kept_output();
  const RunResult run = xdlhost({"batch", "-o", file("out"), put("kept.bmp", bmp_file(photo(150, 300), {}))},
                                {{{"XDLHOST_CANCEL_AT_PROGRESS", "2"}}, {}});
  EXPECT_EQ(run.status, status_cancelled) << run.err;
  expect_kept_and_clean("cancelled batch");
}

struct SignalCase {
  std::string name;
  int signal;
  bool batch;
};

class Signals : public FileSafety, public ::testing::WithParamInterface<SignalCase> {};

// The fake plug-in waits in a block, asking the progress procedure whether
// to go on, until the signal makes the host say stop.
TEST_P(Signals, CancelTheJobAndLeaveTheExistingOutput) {
  std::vector<std::string> arguments = convert_into_kept_output();
  if (GetParam().batch) arguments = {"batch", "-o", file("out"), arguments[1]};
  const auto running = start_waiting(arguments, "wait_in_block");
  running->send(GetParam().signal);
  const RunResult run = running->wait();
  EXPECT_EQ(run.status, status_cancelled) << "signal " << run.signal << ": " << run.err;
  EXPECT_NE(run.err.find("cancelled"), std::string::npos) << run.err;
  expect_kept_and_clean(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Signals,
                         ::testing::Values(SignalCase{"convert_SIGINT", SIGINT, false},
                                           SignalCase{"convert_SIGTERM", SIGTERM, false},
                                           SignalCase{"convert_SIGHUP", SIGHUP, false},
                                           SignalCase{"batch_SIGTERM", SIGTERM, true},
                                           SignalCase{"batch_SIGHUP", SIGHUP, true}),
                         ParamName());

// Signals that would otherwise end the process with the temporary file left
// behind: some end it at once, without it; a closed pipe and the file size
// limit are ignored, so that the write fails instead, and a later SIGTERM
// still cancels as usual.
TEST_F(FileSafety, OtherSignalsLeaveNoTemporaryFile) {
  // SIGQUIT would dump a core into the build tree: none, for its children too.
  struct rlimit core {};
  getrlimit(RLIMIT_CORE, &core);
  core.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &core);
  for (const int ending : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    const auto running = start_waiting(convert_into_kept_output(), "wait_in_block");
    running->send(ending);
    const RunResult run = running->wait();
    EXPECT_EQ(run.signal, ending) << run.status << ": " << run.err;
    expect_kept_and_clean(strsignal(ending));
  }
  for (const int ignored : {SIGPIPE, SIGXFSZ}) {
    const auto running = start_waiting(convert_into_kept_output(), "wait_in_block");
    running->send(ignored);
    running->send(SIGTERM);
    const RunResult run = running->wait();
    EXPECT_EQ(run.status, status_cancelled) << "signal " << run.signal << ": " << run.err;
    expect_kept_and_clean(strsignal(ignored));
  }
}

// Under nohup (SIGHUP ignored) or as a script's background job (SIGINT
// ignored) those signals do not cancel: the job finishes.
TEST_F(FileSafety, SignalsIgnoredWhenItStartsStayIgnored) {
  RunOptions options;
  options.ignored_signals = {SIGHUP, SIGINT};
  const auto running = start_waiting(convert_into_kept_output(), "wait_briefly", options);
  running->send(SIGHUP);
  running->send(SIGINT);
  const RunResult run = running->wait();
  EXPECT_EQ(run.status, status_ok) << "signal " << run.signal << ": " << run.err;
  EXPECT_TRUE(read_file(file("out/kept.jpg")) == text("headerrowsend"));
}

// A plug-in that does not stop: the second signal ends the process, and the
// temporary file goes with it.
TEST_F(FileSafety, ASecondSignalEndsAtOnceWithoutLeavingTheTemporaryFile) {
  const auto running = start_waiting(convert_into_kept_output(), "hang_in_block");
  running->send(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  running->send(SIGTERM);
  const RunResult run = running->wait();
  EXPECT_EQ(run.signal, SIGTERM) << run.status << ": " << run.err;
  expect_kept_and_clean("second SIGTERM");
}

// Nothing can clean up after SIGKILL; still OUT is never left truncated.
TEST_F(FileSafety, KillingTheProcessLeavesTheExistingOutputWhole) {
  const auto running = start_waiting(convert_into_kept_output(), "wait_in_block");
  running->send(SIGKILL);
  EXPECT_EQ(running->wait().signal, SIGKILL);
  EXPECT_TRUE(read_file(file("out/kept.jpg")) == precious);
}

// A finished file takes the old one's place whole, with its permissions;
// through a symbolic link the file it names is replaced or made, the link
// stays.
TEST_F(FileSafety, ASuccessfulConversionReplacesTheOutputWhole) {
  const std::string input = put("in.bmp", bmp_file(photo(64, 48), {}));
  const Bytes expected = convert(input);
  const std::string output = kept_output();
  fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RunResult run = xdlhost({"convert", input, output});
  EXPECT_EQ(run.status, status_ok) << run.err;
  EXPECT_TRUE(read_file(output) == expected);
  EXPECT_EQ(fs::status(output).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  const std::string target = put("out/target.jpg", precious);
  fs::create_symlink(target, file("out/link.jpg"));
  run = xdlhost({"convert", input, file("out/link.jpg")});
  EXPECT_EQ(run.status, status_ok) << run.err;
  EXPECT_TRUE(fs::is_symlink(file("out/link.jpg")));
  EXPECT_TRUE(read_file(target) == expected);
  EXPECT_TRUE(leftovers(file("out")).empty());

  // A link to a file not there yet: the file is made where it points.
  fs::create_directory(file("elsewhere"));
  fs::create_symlink("../elsewhere/new.jpg", file("out/dangling.jpg"));
  run = xdlhost({"convert", input, file("out/dangling.jpg")});
  EXPECT_EQ(run.status, status_ok) << run.err;
  EXPECT_TRUE(fs::is_symlink(file("out/dangling.jpg")));
  EXPECT_TRUE(read_file(file("elsewhere/new.jpg")) == expected);
  EXPECT_TRUE(leftovers(file("out")).empty() && leftovers(file("elsewhere")).empty());
}

// Two batches into one folder at once, with the same names from different
// pictures: every file is one batch's whole result; a batch that finds its
// file written by the other meanwhile says so and fails, never both succeed
// on a mixed file.
TEST_F(FileSafety, TwoBatchesIntoOneFolderNeverShareAFile) {
  fs::create_directory(file("a"));
  fs::create_directory(file("b"));
  std::vector<std::string> first = {"batch", "-j", "2", "-o", file("shared")};
  std::vector<std::string> second = first;
  std::vector<std::pair<Bytes, Bytes>> candidates;
  constexpr int count = 12;
  for (int i = 0; i < count; ++i) {
    const std::string name = "p" + std::to_string(i);
    const std::string a = put("a/" + name + ".bmp", bmp_file(photo(480, 320 + i), {}));
    const std::string b = put("b/" + name + ".ppm", pnm_file(photo(320 + i, 480), false));
    first.push_back(a);
    second.push_back(b);
    candidates.emplace_back(convert(a), convert(b));
  }
  RunningXdlhost one(first, dir_.path());
  RunningXdlhost other(second, dir_.path());
  const RunResult results[] = {one.wait(), other.wait()};
  for (const RunResult& run : results) {
    EXPECT_TRUE(run.status == status_ok || run.status == status_output) << run.status << ": " << run.err;
    if (run.status == status_output) {
      EXPECT_NE(run.err.find("another program"), std::string::npos) << run.err;
    }
  }
  for (int i = 0; i < count; ++i) {
    const Bytes written = read_file(file("shared/p" + std::to_string(i) + ".jpg"));
    EXPECT_TRUE(written == candidates[i].first || written == candidates[i].second) << "p" << i << " is mixed";
  }
  EXPECT_TRUE(leftovers(file("shared")).empty());
}

// A pipe cannot seek: the plug-in's seek to the end is answered from the
// count of bytes written, and the whole stream arrives.
TEST_F(FileSafety, OutputsThatCannotSeekAreStreams) {
  const std::string input = put("in.bmp", bmp_file(photo(150, 100), {}));
  const Bytes expected = convert(input);
  const std::string fifo = file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string output;
    bool standard_output_is_the_pipe;
  };
  for (const Case& c : {Case{"a named pipe", fifo, false}, Case{"/dev/stdout on a pipe", "/dev/stdout", true}}) {
    Bytes received;
    std::thread reader([&] { received = read_file(fifo); });
    RunOptions options;
    if (c.standard_output_is_the_pipe) options.standard_output = fifo;
    const RunResult run = xdlhost({"convert", input, c.output}, options);
    reader.join();
    EXPECT_EQ(run.status, status_ok) << c.name << ": " << run.err;
    EXPECT_TRUE(received == expected) << c.name << ": " << received.size() << " bytes";
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// An OUT that stands for a descriptor the shell handed over, here standard
// output appending to a log, is written through it: the log keeps its lines
// and the JPEG follows them, as with "-", rather than the log being replaced.
TEST_F(FileSafety, AnOutputNamingAnInheritedDescriptorIsWrittenThroughIt) {
  const std::string input = put("in.bmp", bmp_file(photo(40, 30), {}));
  const Bytes expected = convert(input);
  const Bytes line = text("log line\n");
  for (const std::string output : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "log.txt"}) {
    const std::string log = put("log.txt", line);
    RunOptions options;
    options.standard_output = log;
    options.standard_output_appends = true;
    const RunResult run = xdlhost({"convert", input, output == "log.txt" ? log : output}, options);
    EXPECT_EQ(run.status, status_ok) << output << ": " << run.err;
    Bytes wanted = line;
    wanted.insert(wanted.end(), expected.begin(), expected.end());
    EXPECT_TRUE(read_file(log) == wanted) << output << ": " << read_file(log).size() << " bytes";
    EXPECT_TRUE(leftovers(dir_.path()).empty()) << output;
  }
}

// "-" may be redirected to the input itself: refused as any other name of it.
TEST_F(FileSafety, ConvertRefusesAStandardStreamThatIsItsInput) {
  const Bytes picture = pnm_file(photo(40, 30), false);
  struct Case {
    const char* name;
    bool read_standard_input;
    bool write_standard_output;
  };
  for (const Case& c : {Case{"convert c.ppm - >> c.ppm", false, true}, Case{"convert - c.ppm < c.ppm", true, false},
                        Case{"convert - - < c.ppm >> c.ppm", true, true}}) {
    const std::string input = put("c.ppm", picture);
    RunOptions options;
    if (c.read_standard_input) options.standard_input = input;
    if (c.write_standard_output) {
      options.standard_output = input;
      options.standard_output_appends = true;
    }
    const RunResult run = xdlhost({"convert", c.read_standard_input ? "-" : input,
                                   c.write_standard_output ? "-" : input}, options);
    EXPECT_EQ(run.status, status_usage) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("would overwrite the input"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_TRUE(read_file(input) == picture) << c.name;
  }
}

// The temporary file of a private output is private from the moment it is
// made: whoever opened it while it was wider would keep reading the JPEG.
TEST_F(FileSafety, APrivateOutputIsNeverWiderWhileWritten) {
  const std::string input = put("in.bmp", bmp_file(photo(40, 30), {}));
  RunOptions options;
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // The probe comes before the sanitizer's library, which it lets be.
  options.environment = {{"LD_PRELOAD", CREATION_PROBE_PATH},
                         {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0"}};
  const std::string output = kept_output();
  fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write);
  const RunResult run = xdlhost({"convert", input, output}, options);
  EXPECT_EQ(run.status, status_ok) << run.err;
  EXPECT_NE(run.err.find("probe: temporary created with mode 600"), std::string::npos) << run.err;
  EXPECT_EQ(fs::status(output).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// What xdlhost syncs and moves, in order, as the sync probe reports it.
std::vector<std::string> probe_lines(const std::string& err) {
  std::vector<std::string> lines;
  for (size_t at = 0; (at = err.find("probe: ", at)) != std::string::npos;) {
    const size_t end = err.find('\n', at);
    lines.push_back(err.substr(at + 7, end - at - 7));
    at = end;
  }
  return lines;
}

RunOptions with_sync_probe() {
  RunOptions options;
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  options.environment = {{"LD_PRELOAD", SYNC_PROBE_PATH},
                         {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0"}};
  return options;
}

// A power cut right after success must find the whole new file: its data
// reach the disk before the rename, and the rename before xdlhost exits.
TEST_F(FileSafety, TheOutputIsOnTheDiskBeforeItTakesItsPlace) {
  const std::string input = put("in.bmp", bmp_file(photo(40, 30), {}));
  const std::string folder = fs::canonical(file("out")).string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
  };
  const Case cases[] = {
      {"a new file", {"convert", input, folder + "/new.jpg"}, folder + "/new.jpg"},
      {"a replaced file", {"convert", input, kept_output()}, folder + "/kept.jpg"},
      {"batch", {"batch", "-o", folder, input}, folder + "/in.jpg"},
  };
  for (const Case& c : cases) {
    const RunResult run = xdlhost(c.arguments, with_sync_probe());
    ASSERT_EQ(run.status, status_ok) << c.name << ": " << run.err;
    const std::vector<std::string> lines = probe_lines(run.err);
    auto index_of = [&](auto matches) {
      return std::find_if(lines.begin(), lines.end(), matches) - lines.begin();
    };
    const auto synced = index_of([&](const std::string& l) {
      return l.rfind("sync " + c.output + ".xdlhost-", 0) == 0 && l.find(".part") != std::string::npos;
    });
    const auto moved = index_of([&](const std::string& l) {
      return l.rfind("move ", 0) == 0 && l.find(".part -> " + c.output) != std::string::npos;
    });
    const auto folder_synced = index_of([&](const std::string& l) { return l == "sync " + folder; });
    const auto none = static_cast<long>(lines.size());
    EXPECT_LT(synced, moved) << c.name << ": the temporary file is not synced before its move\n" << run.err;
    EXPECT_LT(moved, folder_synced) << c.name << ": the move is not made durable\n" << run.err;
    EXPECT_LT(folder_synced, none) << c.name << ": the folder is never synced\n" << run.err;
  }
  // --no-sync, for scratch work: moved all the same, nothing synced.
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--no-sync");
    const RunResult run = xdlhost(arguments, with_sync_probe());
    ASSERT_EQ(run.status, status_ok) << c.name << ": " << run.err;
    const std::vector<std::string> lines = probe_lines(run.err);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("sync ", 0) == 0; }), 0)
        << c.name << " with --no-sync\n" << run.err;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("move ", 0) == 0; }), 1)
        << c.name << " with --no-sync\n" << run.err;
  }
}

// Root replacing another user's file gives the new one that user and group,
// as it gives it the old file's mode.
TEST_F(FileSafety, AReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  const std::string output = kept_output();
  ASSERT_EQ(chown(output.c_str(), nobody, nogroup), 0);
  fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const RunResult run = xdlhost({"convert", put("in.bmp", bmp_file(photo(40, 30), {})), output});
  ASSERT_EQ(run.status, status_ok) << run.err;
  struct stat status {};
  ASSERT_EQ(stat(output.c_str(), &status), 0);
  EXPECT_NE(read_file(output), precious) << "not replaced";
  EXPECT_EQ(status.st_uid, nobody);
  EXPECT_EQ(status.st_gid, nogroup);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace hosttest
