// Walking an input tree (batch -r) and making the mirrored output folders,
// on real folders with links in them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/tree_walk.h"
#include "host/file_identity.h"
#include "host/output_folders.h"
#include "tests/host/support/image_files.h"
#include "tests/host/support/process.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// Looks for `text` anywhere inside a note, so a test can name the end of a path and its reason
// without spelling out the scratch folder in front. An empty list gives false.
bool mentions(const std::vector<std::string>& notes, const std::string& text) {
  for (const auto& note : notes) {
    if (note.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(TreeWalk, FindsTheImagesBelowAFolderInNameOrder) {
  ScratchDir dir;
  const fs::path root = dir / "photos";
  const Bytes bmp = bmp_file(photo(4, 4), {});
  fs::create_directories(root / "2024/02");
  fs::create_directories(root / "2024/01");
  fs::create_directories(root / ".thumbnails");
  fs::create_directories(root / "out");
  write_file(root / "2024/02/IMG_0001.bmp", bmp);
  write_file(root / "2024/01/IMG_0002.png", png_file(photo(4, 4), {}));
  write_file(root / "2024/01/IMG_0001.bmp", bmp);
  write_file(root / "top.pgm", pnm_file(grey_photo(4, 4), true));
  write_file(root / "notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
  write_file(root / "empty.bmp", Bytes{});
  // The signature, version 1, six zero bytes and a channel count of 3, then nothing more: the
  // start alone has to be enough to name the format.
  write_file(root / "layers.psd", Bytes{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3});  // known, not read
  write_file(root / ".hidden.bmp", bmp);
  write_file(root / ".thumbnails/t.bmp", bmp);
  write_file(root / "out/old.bmp", bmp);  // the output folder, inside the tree
  // Resolves to `root` itself, so a walk that followed it would come round to `2024/loop` again
  // without end. The `self` link differs in that it cannot be resolved at all, hence the two
  // separate notes expected below.
  fs::create_symlink("..", root / "2024/loop");
  fs::create_symlink("self", root / "self");  // a link to itself
  fs::create_symlink("missing.bmp", root / "dangling.bmp");
  // Its target is also found under its own path, and both are expected: a link to a file counts as
  // an image of its own.
  fs::create_symlink("2024/01/IMG_0001.bmp", root / "linked.bmp");
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so the
  // type has to be known before the contents are looked at.
  ASSERT_EQ(mkfifo((root / "pipe.bmp").c_str(), 0600), 0);

  // The output folder is told by its identity, not its name, so it has to exist before this call.
  const kvhost::cli::TreeWalk walk = kvhost::cli::walk_tree(root, kvhost::file_identity(root / "out"));
  std::vector<std::string> relatives;
  for (const auto& image : walk.images) {
    relatives.push_back(image.relative);
    EXPECT_EQ(image.path, root / image.relative);
  }
  // Compared as a whole, order included. The files were made in another order (02 before 01,
  // IMG_0002 before IMG_0001), so creation order would not pass.
  EXPECT_EQ(relatives, (std::vector<std::string>{"2024/01/IMG_0001.bmp", "2024/01/IMG_0002.png",
                                                 "2024/02/IMG_0001.bmp", "linked.bmp", "top.pgm"}));
  EXPECT_TRUE(walk.unreadable.empty());
  for (const char* passed : {".hidden.bmp: hidden", ".thumbnails: hidden", "loop: a symbolic link loop",
                             "self: a loop of symbolic links", "dangling.bmp: a link to nothing",
                             "notes.txt: not an image", "empty.bmp: not an image",
                             "layers.psd: a Photoshop (PSD) image, which this xdlhost does not read", "pipe.bmp: not a regular file",
                             "out: the output folder"}) {
    EXPECT_TRUE(mentions(walk.passed_over, passed)) << passed;
  }
}

// As root every folder can be read: the walk then runs in a child that
// has become nobody.
TEST(TreeWalk, AFolderThatCannotBeReadIsAFailure) {
  ScratchDir dir;
  fs::create_directories(dir / "tree/locked");
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir / "tree", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir / "tree/locked", fs::perms::none);
  // Gives a bool rather than using EXPECT, because the forked child can report only through its
  // exit status.
  const auto unreadable_locked = [&] {
    const auto walk = kvhost::cli::walk_tree(dir / "tree", std::nullopt);
    return walk.unreadable.size() == 1 && walk.unreadable[0].folder == (dir / "tree/locked").string() &&
           walk.unreadable[0].message.find("locked: cannot be read") != std::string::npos;
  };
  bool seen = false;
  if (geteuid() != 0) {
    seen = unreadable_locked();
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first: once setuid has given up root, setgid would no longer be permitted.
      const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
      // _exit runs no destructors or exit handlers, so the child neither removes the parent's
      // scratch folder nor carries on with the test run.
      _exit(dropped && unreadable_locked() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal counts as not seen.
    seen = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Opened again before the check, so that the scratch folder can be cleared whatever the result.
  fs::permissions(dir / "tree/locked", fs::perms::owner_all);
  EXPECT_TRUE(seen) << "the locked folder is one failure, named";
}

// A link planted in the output tree must not carry the outputs elsewhere.
TEST(OutputFolders, MadeLevelByLevelAndNeverThroughALink) {
  ScratchDir dir;
  const fs::path out = dir / "out";
  fs::create_directories(out);
  fs::create_directories(dir / "elsewhere");
  // An empty string means success; otherwise the text says which level was refused and why.
  EXPECT_EQ(kvhost::make_folders_beneath(out, "2024/01"), "");
  EXPECT_TRUE(fs::is_directory(out / "2024/01"));
  EXPECT_EQ(kvhost::make_folders_beneath(out, "2024/01"), "") << "folders that are there already";
  EXPECT_EQ(kvhost::make_folders_beneath(out, ""), "");

  // The target is a real folder, so a check that follows links would accept it.
  fs::create_symlink(dir / "elsewhere", out / "planted");
  const std::string refused = kvhost::make_folders_beneath(out, "planted/deeper");
  EXPECT_NE(refused.find("planted: is a symbolic link"), std::string::npos) << refused;
  // Here the link lies below two real folders, so checking the first level alone would miss it.
  fs::create_symlink(dir / "elsewhere", out / "2024/01/late");
  EXPECT_NE(kvhost::make_folders_beneath(out, "2024/01/late/x").find("late: is a symbolic link"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << "nothing made through the links";

  write_file(out / "file", Bytes{1});
  EXPECT_NE(kvhost::make_folders_beneath(out, "file/x").find("file: cannot be used as a folder"), std::string::npos);

  EXPECT_TRUE(kvhost::is_link(out / "planted"));
  EXPECT_FALSE(kvhost::is_link(out / "2024"));
  EXPECT_FALSE(kvhost::is_link(out / "missing"));
}

}  // namespace
}  // namespace hosttest
