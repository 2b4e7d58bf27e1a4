// xdlhost batch on real folders: trees walked and mirrored, clashes per
// file, lists of inputs, --update, the JSON Lines report, shards run at
// once into one tree, and the output tree's links never followed.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// One line of the report with its text as raw bytes, so that a name that is not UTF-8 compares
// equal to the path a test passed in. Looking up a missing input with rows[name] yields a default
// row, and its exit of -1 can't pass for the 0 of a success.
struct ReportRow {
  std::string input;
  std::string output;  // "-" for null
  std::string status;
  int exit = -1;
  uint64_t bytes = 0;
  std::string message;
};

// The report read by Python's json module, names turned back into bytes
// (os.fsencode undoes the \udcXX of bytes that are not UTF-8): a report
// that is not JSON Lines fails here.
std::vector<ReportRow> read_report(const fs::path& report) {
  // The fields are joined by tabs and each record ends in a NUL, which a path can't contain, so
  // even a name with a line break in it survives. The set comparison rejects missing keys as well
  // as additional ones; a failed assert ends Python with a non-zero status, which reaches the test
  // through pclose.
  const std::string script =
      "import json, os, sys\n"
      "out = sys.stdout.buffer\n"
      "for text in open(sys.argv[1], 'rb').read().decode('utf-8').splitlines():\n"
      "    r = json.loads(text)\n"
      "    assert set(r) == {'input', 'output', 'status', 'exit', 'message', 'bytes', 'milliseconds'}, r\n"
      "    assert isinstance(r['milliseconds'], int) and r['milliseconds'] >= 0\n"
      "    output = b'-' if r['output'] is None else os.fsencode(r['output'])\n"
      "    fields = [os.fsencode(r['input']), output, r['status'].encode(), str(r['exit']).encode(),\n"
      "              str(r['bytes']).encode(), r['message'].encode('utf-8', 'surrogateescape')]\n"
      "    out.write(b'\\t'.join(fields) + b'\\0')\n";
  // The script lies beside the report. The tests put the report outside the trees they walk or
  // compare, so this additional file never appears among the names they expect.
  const fs::path script_file = report.parent_path() / ".read_report.py";
  write_file(script_file, Bytes(script.begin(), script.end()));
  // The quotes keep paths with spaces whole in the shell; neither path may contain a single quote
  // itself.
  const std::string command = "python3 '" + script_file.string() + "' '" + report.string() + "'";
  // The deleter closes the pipe if anything below throws before the explicit pclose.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  char buffer[4096];
  // Appending by count keeps the NULs that separate the records; appending the buffer as a C
  // string would stop at the first.
  for (size_t count; (count = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, count);
  // release() gives up ownership, so the pipe is closed once and its exit status can be checked
  // here. This has to follow the reading: closing earlier could break the pipe while Python still
  // writes. EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
  // value.
  EXPECT_EQ(pclose(pipe.release()), 0) << "the report is not JSON Lines: " << report;
  std::vector<ReportRow> rows;
  std::stringstream records(text);
  // The last record ends in a NUL too, so no empty record follows it, and an empty report gives no
  // rows.
  for (std::string record; std::getline(records, record, '\0');) {
    std::stringstream fields(record);
    ReportRow row;
    std::string exit;
    std::string bytes;
    std::getline(fields, row.input, '\t');
    std::getline(fields, row.output, '\t');
    std::getline(fields, row.status, '\t');
    std::getline(fields, exit, '\t');
    std::getline(fields, bytes, '\t');
    // The message comes last and is read without a tab as delimiter, so tabs inside it stay part
    // of it.
    std::getline(fields, row.message);
    // stoi and stoull throw on an empty field, so a record cut short ends the test instead of
    // giving a row with zeros.
    row.exit = std::stoi(exit);
    row.bytes = std::stoull(bytes);
    rows.push_back(row);
  }
  return rows;
}

// Every regular file below root, by its relative path, with its bytes.
std::map<std::string, Bytes> tree_files(const fs::path& root) {
  // Two of these maps compare equal only if the trees have the same names with the same bytes,
  // which the shard test relies on.
  std::map<std::string, Bytes> files;
  // Throws if root doesn't exist, so a run that made no output folder fails the test here. Links
  // to folders are not entered, but is_regular_file follows a link to a file.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
  }
  return files;
}

// The paths without the contents, so that a mismatch prints names and not image bytes.
std::set<std::string> names_of(const std::map<std::string, Bytes>& files) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  return names;
}

// The tests work on files below the fixture's own folder: file() gives a path there whether or not
// it exists yet, and put() writes a file and returns its path. put_photos and photo_outputs belong
// together: a picture added to the one needs its output in the other.
class BatchFolders : public CliTest {
 protected:
  // Callers vary the size where pictures might be mistaken for one another, so that an output made
  // from the wrong input differs in its bytes.
  Bytes bmp(int w, int h) { return bmp_file(photo(w, h), {}); }

  // photos/ with two months of pictures that share names, and what -r
  // passes over.
  void put_photos() {
    fs::create_directories(file("photos/2024/01"));
    fs::create_directories(file("photos/2024/02"));
    fs::create_directories(file("photos/.thumbnails"));
    put("photos/2024/01/IMG_0001.bmp", bmp(40, 30));
    put("photos/2024/01/IMG_0002.png", png_file(photo(33, 21), {}));
    // Shares its name with a picture in 01 but not its size: 25x45 against 40x30. Mixing up the
    // two folders would show in the comparison with convert().
    put("photos/2024/02/IMG_0001.bmp", bmp(25, 45));
    put("photos/top.pgm", pnm_file(grey_photo(20, 20), true));
    put("photos/notes.txt", Bytes{'n', 'o', 't', 'e'});
    put("photos/.hidden.bmp", bmp(8, 8));
    put("photos/.thumbnails/IMG_0001.bmp", bmp(8, 8));
    // The target is relative to the link's own folder, photos/2024, so it leads back to photos,
    // and a walk that followed it would never end.
    fs::create_symlink("..", file("photos/2024/loop"));
  }

  // What put_photos must turn into, relative to the output folder. The walked folder's own name is
  // dropped: photos/2024/01/IMG_0001.bmp becomes 2024/01/IMG_0001.jpg. The hidden files, the note
  // and the link leave nothing.
  const std::set<std::string> photo_outputs = {"2024/01/IMG_0001.jpg", "2024/01/IMG_0002.jpg",
                                               "2024/02/IMG_0001.jpg", "top.jpg"};
};

// A folder's pictures keep their path below that folder, while a file named directly lands at the
// top of the output folder.
TEST_F(BatchFolders, MirrorsATreeBelowTheOutputFolder) {
  put_photos();
  const std::string extra = put("extra.bmp", bmp(10, 12));
  const RunResult run = xdlhost({"batch", "-r", "-v", "-o", file("out"), file("photos"), extra});
  ASSERT_EQ(run.status, status_ok) << run.err;
  std::set<std::string> expected = photo_outputs;
  expected.insert("extra.jpg");
  const auto written = tree_files(file("out"));
  EXPECT_EQ(names_of(written), expected);
  for (const char* name : {"2024/01/IMG_0001", "2024/02/IMG_0001", "top"}) {
    // The comparison goes through std::string because == on two char pointers would compare
    // addresses. Only top is a PGM; the other two names are BMPs.
    const std::string input = name == std::string("top") ? file("photos/top.pgm") : file("photos/") + name + ".bmp";
    EXPECT_TRUE(written.at(std::string(name) + ".jpg") == convert(input)) << name;
  }
  for (const char* said : {".hidden.bmp: hidden", ".thumbnails: hidden", "loop: a symbolic link loop",
                           "notes.txt: not an image"}) {
    EXPECT_NE(run.err.find(said), std::string::npos) << said << " in: " << run.err;
  }
  // Without -v nothing is said of what was passed over.
  const RunResult quiet = xdlhost({"batch", "-r", "-o", file("out2"), file("photos")});
  EXPECT_EQ(quiet.status, status_ok) << quiet.err;
  // Empty also means that no progress bar is drawn when standard error is not a terminal.
  EXPECT_EQ(quiet.err, "");
}

TEST_F(BatchFolders, AnOutputFolderInsideTheTreeIsNotWalked) {
  put_photos();
  // The second run starts with the first one's output already inside the walked tree. Anything
  // converted from there would add names to the set.
  for (int run = 0; run < 2; ++run) {
    const RunResult result = xdlhost({"batch", "-r", "-o", file("photos/jpeg"), file("photos")});
    ASSERT_EQ(result.status, status_ok) << "run " << run << ": " << result.err;
    EXPECT_EQ(names_of(tree_files(file("photos/jpeg"))), photo_outputs) << "run " << run;
  }
}

TEST_F(BatchFolders, AFolderWithoutRecursionIsAFailedInput) {
  put_photos();
  const std::string other = put("other.bmp", bmp(10, 10));
  const std::string namesake = put("photos.bmp", bmp(10, 10));  // no clash with a folder that gives nothing
  const RunResult run = xdlhost({"batch", "-o", file("out"), file("photos"), other, namesake});
  // The folder alone makes the run fail; both files are still converted.
  EXPECT_EQ(run.status, status_input);
  EXPECT_NE(run.err.find("is a directory (-r"), std::string::npos) << run.err;
  EXPECT_EQ(names_of(tree_files(file("out"))), (std::set<std::string>{"other.jpg", "photos.jpg"}));
}

// Each input of a clash is named and skipped; everything else is converted.
TEST_F(BatchFolders, ClashesSkipTheirInputsAndTheRestConverts) {
  // The three cmyk inputs all lead to out/cmyk.jpg: the extension is replaced, and the folder of a
  // file named directly, such as sub, is not mirrored.
  const std::string tif_like = put("cmyk.bmp", bmp(12, 12));
  const std::string png = put("cmyk.png", png_file(photo(12, 12), {}));
  const std::string other = put("other.bmp", bmp(14, 9));
  fs::create_directories(file("sub"));
  const std::string third = put("sub/cmyk.pgm", pnm_file(grey_photo(9, 9), true));
  const RunResult run = xdlhost({"batch", "-o", file("out"), tif_like, png, other, third});
  EXPECT_EQ(run.status, status_usage) << run.err;
  // Not even the first input of the clash is written, so the result doesn't depend on which came
  // first.
  EXPECT_EQ(names_of(tree_files(file("out"))), std::set<std::string>{"other.jpg"});
  for (const std::string& input : {tif_like, png, third}) {
    EXPECT_NE(run.err.find(input + ": not converted: "), std::string::npos) << input << " in: " << run.err;
  }
  // The four inputs add up as 1 converted and 3 skipped, and the clashing ones are listed in the
  // order they were given.
  EXPECT_NE(run.err.find("batch: 1 converted, 0 failed, 3 skipped (sharing an output: " + tif_like + " " + png + " " +
                         third + ")"),
            std::string::npos)
      << run.err;

  // With the old extension kept, cmyk.bmp and cmyk.png get different outputs, so the same inputs
  // no longer clash.
  const RunResult kept = xdlhost({"batch", "--keep-extension", "-o", file("kept"), tif_like, png, other});
  EXPECT_EQ(kept.status, status_ok) << kept.err;
  EXPECT_EQ(names_of(tree_files(file("kept"))),
            (std::set<std::string>{"cmyk.bmp.jpg", "cmyk.png.jpg", "other.bmp.jpg"}));
}

// A clash is judged by the whole output path. Both pictures named IMG_1234 in t/a lead to
// a/IMG_1234.jpg and are dropped, while the one directly in t leads to IMG_1234.jpg and is
// converted.
TEST_F(BatchFolders, ClashesInsideATreeToo) {
  fs::create_directories(file("t/a"));
  put("t/a/IMG_1234.bmp", bmp(10, 10));
  put("t/a/IMG_1234.png", png_file(photo(10, 10), {}));
  put("t/a/IMG_1235.bmp", bmp(10, 10));
  put("t/IMG_1234.bmp", bmp(10, 10));  // another folder: no clash
  const RunResult run = xdlhost({"batch", "-r", "-o", file("out"), file("t")});
  EXPECT_EQ(run.status, status_usage) << run.err;
  EXPECT_EQ(names_of(tree_files(file("out"))), (std::set<std::string>{"IMG_1234.jpg", "a/IMG_1235.jpg"}));
}

TEST_F(BatchFolders, InputsFromAListOrStandardInput) {
  const std::string a = put("a.bmp", bmp(10, 10));
  const std::string b = put("with space.pgm", pnm_file(grey_photo(9, 7), true));
  const std::string c = put("new\nline.bmp", bmp(7, 9));
  // Holds two names despite three line ends: the carriage return must not become part of the first
  // name, the blank line is no input, and the space doesn't split the second.
  const std::string list_text = a + "\r\n\n" + b + "\n";
  const std::string list = put("list.txt", Bytes(list_text.begin(), list_text.end()));
  const RunResult from_file = xdlhost({"batch", "--files-from", list, "-o", file("out1")});
  ASSERT_EQ(from_file.status, status_ok) << from_file.err;
  EXPECT_EQ(names_of(tree_files(file("out1"))), (std::set<std::string>{"a.jpg", "with space.jpg"}));
  EXPECT_TRUE(read_file(file("out1/a.jpg")) == convert(a));

  // The NUL is added as a char; as a string literal "\0" it would add nothing. Only this form of
  // list can carry the name with a line break.
  const std::string nul_text = a + '\0' + c + '\0';
  const std::string nul_list = put("list0", Bytes(nul_text.begin(), nul_text.end()));
  RunOptions piped;
  // Takes the path of a file whose contents the program reads as its standard input; "-" then
  // names that as the list and -0 sets NUL as the separator.
  piped.standard_input = nul_list;
  const RunResult from_stdin = xdlhost({"batch", "--files-from", "-", "-0", "-o", file("out2")}, piped);
  ASSERT_EQ(from_stdin.status, status_ok) << from_stdin.err;
  EXPECT_EQ(names_of(tree_files(file("out2"))), (std::set<std::string>{"a.jpg", "new\nline.jpg"}));

  // Operands and the list together; a folder in the list is walked with -r.
  fs::create_directories(file("tree/deep"));
  put("tree/deep/d.bmp", bmp(6, 6));
  const std::string folder_list_text = file("tree") + "\n";
  const std::string folder_list = put("folders.txt", Bytes(folder_list_text.begin(), folder_list_text.end()));
  const RunResult both = xdlhost({"batch", "-r", "--files-from", folder_list, "-o", file("out3"), a});
  ASSERT_EQ(both.status, status_ok) << both.err;
  EXPECT_EQ(names_of(tree_files(file("out3"))), (std::set<std::string>{"a.jpg", "deep/d.jpg"}));

  EXPECT_EQ(xdlhost({"batch", "--files-from", file("missing.txt"), "-o", file("out4")}).status, status_input);
  // An empty list is nothing to do.
  const std::string empty = put("empty.txt", Bytes{});
  const RunResult nothing = xdlhost({"batch", "--files-from", empty, "-o", file("out5"), "-v"});
  EXPECT_EQ(nothing.status, status_ok) << nothing.err;
  EXPECT_NE(nothing.err.find("batch: 0 converted, 0 failed, 0 skipped"), std::string::npos) << nothing.err;
}

// A second run with --update converts only what is stale or missing.
TEST_F(BatchFolders, UpdateConvertsOnlyStaleFiles) {
  put_photos();
  ASSERT_EQ(xdlhost({"batch", "-r", "-o", file("out"), file("photos")}).status, status_ok);
  // An output converted again from the same input has the same bytes, so the contents can't tell
  // whether it was rewritten; the inode number can.
  std::map<std::string, ino_t> inodes;
  for (const auto& name : photo_outputs) {
    struct stat status {};
    ASSERT_EQ(stat(file("out/" + name).c_str(), &status), 0);
    inodes[name] = status.st_ino;
  }
  // One input changed after its output was written, one output gone.
  const auto later = fs::last_write_time(file("out/2024/01/IMG_0001.jpg")) + std::chrono::seconds(5);
  put("photos/2024/01/IMG_0001.bmp", bmp(41, 31));
  // Set after the write, which would itself change the time. Five seconds past the output's own
  // time makes the input newer however coarse the file system's clock is.
  fs::last_write_time(file("photos/2024/01/IMG_0001.bmp"), later);
  fs::remove(file("out/top.jpg"));

  const RunResult run = xdlhost({"batch", "-r", "--update", "-v", "-o", file("out"), file("photos")});
  ASSERT_EQ(run.status, status_ok) << run.err;
  // Of the four pictures, the changed one and the one without output are converted. The hidden
  // files, the note and the link are not counted as skipped.
  EXPECT_NE(run.err.find("batch: 2 converted, 0 failed, 2 skipped (2 up to date)"), std::string::npos) << run.err;
  EXPECT_TRUE(read_file(file("out/2024/01/IMG_0001.jpg")) == convert(file("photos/2024/01/IMG_0001.bmp")));
  EXPECT_TRUE(read_file(file("out/top.jpg")) == convert(file("photos/top.pgm")));
  // A replaced file is a new one; those up to date are the very files of the
  // first run. (The removed one may get its old number back: not compared.)
  inodes.erase("top.jpg");
  for (const auto& [name, inode] : inodes) {
    struct stat status {};
    ASSERT_EQ(stat(file("out/" + name).c_str(), &status), 0) << name;
    // Compares two truths: the inode must differ for the changed picture and must be the same for
    // the other two.
    EXPECT_EQ(status.st_ino != inode, name == "2024/01/IMG_0001.jpg") << name;
  }
}

TEST_F(BatchFolders, ReportHasALineForEveryInput) {
  const std::string good = put("good.bmp", bmp(20, 10));
  // Begins like a BMP but ends within the header, so it fails while being read.
  const std::string bad = put("bad.bmp", Bytes{'B', 'M', 0, 0});
  const std::string x1 = put("x.bmp", bmp(8, 8));
  const std::string x2 = put("x.png", png_file(photo(8, 8), {}));
  // The \xFE escape ends at the o, which is no hex digit. The quotes in the name have to be
  // escaped in the JSON as well.
  const std::string odd = put("\xFF\xFEodd \"name\".bmp", bmp(9, 9));  // not UTF-8
  const RunResult run =
      xdlhost({"batch", "-j", "2", "--report", file("report.jsonl"), "-o", file("out"), good, bad, x1, x2, odd});
  // The run has both a failed input and a clash; the failure decides the exit status, though a
  // clash alone gives status_usage.
  EXPECT_EQ(run.status, status_input) << run.err;
  std::map<std::string, ReportRow> rows;
  // Keyed by input, so the order of the lines doesn't matter; emplace refuses a second line for
  // the same input.
  for (const auto& row : read_report(file("report.jsonl"))) EXPECT_TRUE(rows.emplace(row.input, row).second) << row.input;
  // Stops here if a line is missing, since the lookups below would quietly create it.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[good].status, "converted");
  EXPECT_EQ(rows[good].exit, 0);
  EXPECT_EQ(rows[good].output, file("out/good.jpg"));
  EXPECT_EQ(rows[good].bytes, fs::file_size(file("out/good.jpg")));
  EXPECT_EQ(rows[good].message, "");
  EXPECT_EQ(rows[bad].status, "failed");
  EXPECT_EQ(rows[bad].exit, status_input);
  EXPECT_NE(rows[bad].message.find("bad.bmp"), std::string::npos);
  for (const std::string& x : {x1, x2}) {
    EXPECT_EQ(rows[x].status, "skipped") << x;
    EXPECT_EQ(rows[x].exit, status_usage) << x;
  }
  EXPECT_EQ(rows[odd].status, "converted");
  EXPECT_EQ(rows[odd].output, file("out/\xFF\xFEodd \"name\".jpg"));
  EXPECT_TRUE(fs::exists(rows[odd].output));

  // Up to date: skipped, and not a failure.
  const RunResult again = xdlhost({"batch", "--update", "--report", "-", "-o", file("out"), good});
  ASSERT_EQ(again.status, status_ok) << again.err;
  const std::string line(again.out.begin(), again.out.end());
  // Both kinds of skip have the status "skipped"; exit tells them apart, 0 here against
  // status_usage for a clash. With "-" the report goes to standard output.
  EXPECT_NE(line.find("\"status\":\"skipped\",\"exit\":0,\"message\":\"" + file("out/good.jpg") + " is up to date\""),
            std::string::npos)
      << line;
}

// Cancelled half-way: every input has its line, whether it was converted,
// cancelled while it ran or never begun.
TEST_F(BatchFolders, ACancelledRunLeavesACompleteReport) {
  // Seven arguments come before the inputs; the comparison at the end skips exactly these, so a
  // new option here must change the 7 there.
  std::vector<std::string> arguments = {"batch", "-j", "2", "--report", file("report.jsonl"), "-o", file("out")};
  for (int i = 0; i < 12; ++i) arguments.push_back(put("in" + std::to_string(i) + ".bmp", bmp(60 + i, 200)));
  const RunResult run = xdlhost(arguments, {{{"XDLHOST_CANCEL_AT_PROGRESS", "40"}}, {}});
  EXPECT_EQ(run.status, status_cancelled) << run.err;
  std::set<std::string> inputs;
  size_t cancelled = 0;
  for (const auto& row : read_report(file("report.jsonl"))) {
    EXPECT_TRUE(inputs.insert(row.input).second) << row.input << " twice";
    if (row.status == "cancelled") {
      ++cancelled;
      EXPECT_EQ(row.exit, status_cancelled);
      // A conversion that was cut off must leave no partial file under its final name.
      EXPECT_FALSE(fs::exists(row.output)) << row.output;
    } else {
      EXPECT_EQ(row.status, "converted") << row.input << ": " << row.message;
      EXPECT_EQ(row.bytes, fs::file_size(row.output));
    }
  }
  EXPECT_EQ(inputs, std::set<std::string>(arguments.begin() + 7, arguments.end()));
  // Without at least one cancelled input the loop would have checked only finished conversions.
  EXPECT_GT(cancelled, 0u);
}

TEST_F(BatchFolders, ReportNeverOverwritesAnInputOrTheList) {
  const std::string a = put("a.bmp", bmp(8, 8));
  const Bytes original = read_file(a);
  const std::string list = put("list.txt", Bytes(a.begin(), a.end()));
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  // The report is aimed in turn at an input, at the list being read and at the file a.bmp would be
  // converted to.
  const Case cases[] = {
      {{"--report", a, a}, "would overwrite the input"},
      {{"--report", list, "--files-from", list}, "would overwrite the list"},
      {{"--report", file("out/a.jpg"), a}, "would overwrite the output"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"batch", "-o", file("out")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = xdlhost(arguments);
    EXPECT_EQ(run.status, status_usage) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // Checked after all the cases: a refusal that came only after the report was opened would have
  // emptied one of these files.
  EXPECT_TRUE(read_file(a) == original);
  EXPECT_TRUE(read_file(list) == Bytes(a.begin(), a.end()));
}

// Three shards at once into one output tree do what one whole run does,
// each file converted by exactly one of them.
TEST_F(BatchFolders, ShardsTogetherAreOneWholeRun) {
  for (int month = 1; month <= 4; ++month) {
    fs::create_directories(file("tree/" + std::to_string(month)));
    for (int i = 0; i < 6; ++i) {
      // Each of the 24 pictures has its own size, from 20x11 to 25x14, so one stored under
      // another's name would make the trees differ.
      put("tree/" + std::to_string(month) + "/IMG_" + std::to_string(i) + ".bmp", bmp(20 + i, 10 + month));
    }
  }
  ASSERT_EQ(xdlhost({"batch", "-r", "-o", file("whole"), file("tree")}).status, status_ok);
  std::vector<std::unique_ptr<RunningXdlhost>> shards;
  for (int k = 1; k <= 3; ++k) {
    // All three are started before any is waited for; waiting inside this loop would run them one
    // after another and test nothing shared.
    shards.push_back(std::make_unique<RunningXdlhost>(
        std::vector<std::string>{"batch", "-r", "-j", "2", "--shard", std::to_string(k) + "/3", "--report",
                                 file("shard" + std::to_string(k) + ".jsonl"), "-o", file("sharded"), file("tree")},
        dir_.path()));
  }
  for (auto& shard : shards) {
    const RunResult result = shard->wait();
    EXPECT_EQ(result.status, status_ok) << result.err;
  }
  const auto whole = tree_files(file("whole"));
  EXPECT_EQ(whole.size(), 24u);
  EXPECT_TRUE(tree_files(file("sharded")) == whole);
  std::set<std::string> outputs;
  for (int k = 1; k <= 3; ++k) {
    const auto rows = read_report(file("shard" + std::to_string(k) + ".jsonl"));
    // A shard reports only its own share of the inputs, so an empty report would mean that the
    // others did its work.
    EXPECT_GT(rows.size(), 0u) << "shard " << k << " had nothing to do";
    for (const auto& row : rows) {
      EXPECT_EQ(row.status, "converted") << row.input;
      EXPECT_TRUE(outputs.insert(row.output).second) << row.output << " written twice";
    }
  }
  // With no output written twice, equal counts mean that the shards together left none out.
  EXPECT_EQ(outputs.size(), whole.size());
}

// A link someone planted in the output tree leads nothing out of it.
TEST_F(BatchFolders, LinksPlantedInTheOutputTreeAreNotFollowed) {
  put_photos();
  fs::create_directories(file("out"));
  fs::create_directories(file("elsewhere"));
  const std::string victim = put("elsewhere/top.jpg", Bytes{'k', 'e', 'e', 'p'});
  // Two kinds of link: this one stands for a folder on the way to three of the outputs, the next
  // for an output file itself.
  fs::create_symlink(file("elsewhere"), file("out/2024"));
  fs::create_symlink(victim, file("out/top.jpg"));
  const RunResult run = xdlhost({"batch", "-r", "-o", file("out"), file("photos")});
  EXPECT_EQ(run.status, status_output) << run.err;
  EXPECT_NE(run.err.find("out/2024: is a symbolic link inside the output folder"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("out/top.jpg: is a symbolic link inside the output folder"), std::string::npos) << run.err;
  // New names here would mean files written through the folder link; changed bytes in top.jpg, a
  // write through the file link.
  EXPECT_EQ(names_of(tree_files(file("elsewhere"))), std::set<std::string>{"top.jpg"});
  EXPECT_TRUE(read_file(victim) == (Bytes{'k', 'e', 'e', 'p'}));
}

TEST_F(BatchFolders, BarFitsTheTerminalAndCountsFiles) {
  put_photos();
  for (int columns : {30, 80}) {
    RunOptions options;
    options.error_terminal_columns = columns;
    const RunResult run =
        xdlhost({"batch", "-r", "-o", file("out" + std::to_string(columns)), file("photos"), "--rows-per-block", "4"},
                options);
    ASSERT_EQ(run.status, status_ok) << run.err;
    EXPECT_NE(run.err.find("4/4 files"), std::string::npos) << run.err;
    // The bar is redrawn after a carriage return, so splitting there gives the single draws.
    // Pieces without the word "files" are not the bar and are passed over.
    std::stringstream draws(run.err);
    for (std::string draw; std::getline(draws, draw, '\r');) {
      if (draw.find("files") == std::string::npos) continue;
      // Strictly less than the width: a draw that reaches the last column can make a terminal
      // wrap, and the next carriage return would then no longer go back to the start of the bar.
      EXPECT_LT(draw.size(), static_cast<size_t>(columns)) << columns << " columns: '" << draw << "'";
    }
  }
}

}  // namespace
}  // namespace hosttest
