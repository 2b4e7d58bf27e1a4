/*
 * On Windows, replaces each input that holds a wildcard with the files it matches; on other
 * systems, hands the list back unchanged. expand_wildcards decides input by input, and matches
 * does the search in the folder. The order of the inputs is kept, with the matches of one pattern
 * put in its place. Duplicates are kept as well: "*.bmp a.bmp" can list a.bmp twice, which
 * plan_outputs then refuses.
 */
#include "host/cli/wildcards.h"

#if defined(_WIN32)

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "host/os_services.h"

namespace kvhost::cli {
namespace {

bool has_wildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Names of the plain files that match, found by the system's own matching
// (the same as cmd.exe's), sorted so that the order does not depend on the
// disk.
std::vector<std::string> matches(const std::string& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(path_from_text(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Compares UTF-16 units, so B.bmp comes before a.bmp.
  std::sort(names.begin(), names.end());
  // The search returns bare names, so the folder is cut from the pattern with its separator:
  // "pics\*.bmp" gives "pics\a.bmp", and "C:*.bmp" gives "C:a.bmp".
  const size_t cut = pattern.find_last_of("/\\:");
  const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back(folder + text_from_wide(name.c_str()));
  return paths;
}

}  // namespace

std::vector<std::string> expand_wildcards(const std::vector<std::string>& inputs) {
  std::vector<std::string> expanded;
  for (const auto& input : inputs) {
    const size_t cut = input.find_last_of("/\\:");
    const std::string last = cut == std::string::npos ? input : input.substr(cut + 1);
    std::error_code ignored;
    std::vector<std::string> found;
    // With the error code passed, a path that cannot be queried counts as absent instead of
    // throwing.
    if (has_wildcard(last) && !std::filesystem::exists(path_from_text(input), ignored)) found = matches(input);
    if (found.empty()) {
      expanded.push_back(input);
    } else {
      expanded.insert(expanded.end(), found.begin(), found.end());
    }
  }
  return expanded;
}

}  // namespace kvhost::cli

#else

namespace kvhost::cli {

std::vector<std::string> expand_wildcards(const std::vector<std::string>& inputs) { return inputs; }

}  // namespace kvhost::cli

#endif
