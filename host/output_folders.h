// Folders of a mirrored output tree, made so that a symbolic link someone
// planted inside the tree is never followed out of it.
#pragma once

#include <filesystem>
#include <string>

namespace kvhost {

// Makes each folder of `relative` under `base` that is missing, one level at
// a time, and checks that none of them is a symbolic link (on Windows: any
// reparse point, junctions included) or not a folder. `base` itself is
// taken as it is (the user named it). Empty on success, else why not, naming
// the folder concerned.
std::string make_folders_beneath(const std::filesystem::path& base, const std::filesystem::path& relative);

// Whether the path itself (not what it points at) is a symbolic link or, on
// Windows, a reparse point.
bool is_link(const std::filesystem::path& path) noexcept;

}  // namespace kvhost
