/*
 * Walks a folder tree depth first and sorts what it meets into images, entries passed over with a
 * reason, and folders that could not be read. walk lists and orders one folder and hands each
 * entry to visit, which calls walk again for a folder. Both fill the same result_, and ancestors_
 * holds the way down to the current folder, so that links leading back up are noticed. take moves
 * the result out, so it comes last.
 */
#include "host/cli/tree_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "host/os_services.h"
#include "host/readers/image_formats.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kvhost::cli {
namespace {

namespace fs = std::filesystem;

// Applied to entries inside the tree but not to its root: a folder named on the command line is
// walked even if its name begins with a dot.
bool is_hidden(const fs::path& path) {
  const auto name = path.filename().native();
  if (!name.empty() && name[0] == '.') return true;
#if defined(_WIN32)
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0) return true;
#endif
  return false;
}

// The format the file's first bytes begin, as open_image will pick it;
// nullptr when none. A file that cannot be opened or read sets cannot_read:
// it is kept, and its conversion then says why.
const FormatEntry* format_of_file(const fs::path& path, bool& cannot_read) {
  cannot_read = false;
  std::FILE* file = open_file(path, "rb");
  if (file == nullptr) {
    cannot_read = true;
    return nullptr;
  }
  uint8_t head[signature_bytes] = {};
  const size_t length = std::fread(head, 1, sizeof head, file);
  // A file shorter than the buffer is no error: fread stops at its end, and length tells
  // format_of_signature how many bytes there are.
  cannot_read = std::ferror(file) != 0;
  std::fclose(file);
  return cannot_read ? nullptr : format_of_signature({head, length});
}

class Walker {
 public:
  explicit Walker(const std::optional<FileIdentity>& skip) : skip_(skip) {}

  void walk(const fs::path& folder, const std::string& relative) {
    std::error_code error;
    // The folder is listed in full before any entry is visited, which allows sorting and closes
    // the iterator before the walk goes deeper.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(it->path());
    }
    // An error part way through drops the entries already listed, so the folder counts as
    // unreadable as a whole, not as half converted. Its siblings are still walked.
    if (error) {
      const std::string name = text_from_path(folder);
      result_.unreadable.push_back({name, relative, name + ": cannot be read: " + error.message()});
      return;
    }
    // A directory's own order is unspecified; sorting makes the results come in the same order
    // each time. Names compare by their native characters, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    for (const fs::path& entry : entries) {
      const std::string name = text_from_path(entry.filename());
      visit(entry, relative.empty() ? name : relative + "/" + name);
    }
  }

  void walk_root(const fs::path& root) {
    // The root goes in first so that a link inside the tree pointing back to it is caught as a
    // loop.
    if (const auto identity = file_identity(root)) ancestors_.push_back(*identity);
    walk(root, "");
  }

  TreeWalk take() { return std::move(result_); }

 private:
  void pass_over(const fs::path& entry, const std::string& why) {
    result_.passed_over.push_back(text_from_path(entry) + ": " + why);
  }

  void visit(const fs::path& entry, const std::string& relative) {
    if (is_hidden(entry)) return pass_over(entry, "hidden, passed over");
    std::error_code error;
    const fs::file_status status = fs::status(entry, error);  // through links
    if (error) {
      if (error == std::errc::too_many_symbolic_link_levels) return pass_over(entry, "a loop of symbolic links, passed over");
      if (fs::is_symlink(fs::symlink_status(entry, error))) return pass_over(entry, "a link to nothing, passed over");
      return pass_over(entry, "cannot be examined, passed over");
    }
    if (fs::is_directory(status)) {
      const std::optional<FileIdentity> identity = file_identity(entry);
      // Compared with the folders above this one, not with all those seen: a link to a sibling
      // folder is followed, and its images appear under both relative paths. Without this test a
      // link to a parent would be walked over and over.
      if (identity && std::find(ancestors_.begin(), ancestors_.end(), *identity) != ancestors_.end()) {
        return pass_over(entry, "a symbolic link loop (a folder inside itself), passed over");
      }
      // Compared by identity, so that the output folder is recognised through a link or another
      // spelling of its path.
      if (identity && skip_ && *identity == *skip_) return pass_over(entry, "the output folder, passed over");
      if (identity) ancestors_.push_back(*identity);
      walk(entry, relative);
      // Must match the push above, or a later sibling would be measured against a folder that is
      // not its ancestor.
      if (identity) ancestors_.pop_back();
      return;
    }
    if (!fs::is_regular_file(status)) return pass_over(entry, "not a regular file, passed over");
    bool cannot_read = false;
    const FormatEntry* format = format_of_file(entry, cannot_read);
    if (!cannot_read) {
      if (format == nullptr) return pass_over(entry, "not an image xdlhost reads, passed over");
      // The signature is known but the table has no reader for it, so the reason can name the
      // format.
      if (format->open == nullptr) {
        return pass_over(entry, "a " + std::string(format->name) + " image, which this xdlhost does not read, passed over");
      }
    }
    result_.images.push_back({entry, relative});
  }

  std::optional<FileIdentity> skip_;
  std::vector<FileIdentity> ancestors_;  // the folders from the root down to the one being read
  TreeWalk result_;
};

}  // namespace

TreeWalk walk_tree(const fs::path& root, const std::optional<FileIdentity>& skip) {
  Walker walker(skip);
  walker.walk_root(root);
  return walker.take();
}

}  // namespace kvhost::cli
