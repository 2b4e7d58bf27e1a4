// batch -r: the images in a folder and the folders inside it, with each
// one's path relative to that folder, which the outputs mirror.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/file_identity.h"

namespace kvhost::cli {

struct FoundImage {
  std::filesystem::path path;
  std::string relative;  // from the folder walked, '/' between folders, UTF-8 on Windows
};

struct UnreadableFolder {
  std::string folder;
  std::string relative;  // as FoundImage's; empty for the folder walked itself
  std::string message;  // "FOLDER: cannot be read: why"
};

struct TreeWalk {
  std::vector<FoundImage> images;     // in name order, depth first
  std::vector<std::string> passed_over;  // "NAME: why" for --verbose: hidden, a loop, not an image
  std::vector<UnreadableFolder> unreadable;  // failures of the run
};

// Files whose first bytes begin an image this build reads (the readers then
// say whether it is whole). Names beginning with a dot, and on Windows
// files and folders marked hidden, are passed over, as is a folder reached
// again through symbolic links inside itself (a loop) and the folder
// `skip` (the output folder, when it lies inside the tree). Symbolic links
// to files and folders are followed.
TreeWalk walk_tree(const std::filesystem::path& root, const std::optional<FileIdentity>& skip);

}  // namespace kvhost::cli
