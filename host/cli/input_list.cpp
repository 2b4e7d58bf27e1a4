/*
 * Reads a list of names whole into memory, from a file or standard input, and then cuts it into
 * entries. read_input_list hands the bytes on unchanged; split_input_list alone deals with byte
 * order marks and line ends. The texts of the InputListError thrown on failure do not name the
 * source.
 */
#include "host/cli/input_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/os_services.h"

namespace kvhost::cli {
namespace {

// A million names of 256 bytes; beyond this the source is not a list.
constexpr size_t most_list_bytes = size_t{256} << 20;

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::vector<std::string> split_input_list(std::string_view text, bool nul_separated) {
  if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
    throw InputListError("is UTF-16 text; save the list as UTF-8 (in PowerShell: Out-File -Encoding utf8)");
  }
  // With NUL separators neither a mark nor a '\r' is cut off, as both may belong to a name.
  if (!nul_separated && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const char separator = nul_separated ? '\0' : '\n';
  std::vector<std::string> names;
  while (!text.empty()) {
    // The last entry needs no separator: find then gives npos, which is cut to the text's size,
    // and the step below stops at the end too.
    const size_t end = std::min(text.find(separator), text.size());
    std::string_view name = text.substr(0, end);
    if (!nul_separated && !name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return names;
}

std::vector<std::string> read_input_list(const std::string& source, bool nul_separated) {
  // Stays empty for standard input, which is thus not closed here.
  std::unique_ptr<std::FILE, CloseFile> owned;
  std::FILE* file = stdin;
  if (source == "-") {
    // In text mode Windows would change line ends and stop at a Ctrl-Z byte.
    set_binary_mode(stdin);
  } else {
    owned.reset(open_file(path_from_text(source), "rb"));
    if (!owned) throw InputListError(std::string("cannot be read: ") + std::strerror(errno));
    file = owned.get();
  }
  std::string text;
  char buffer[65536];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (text.size() + count > most_list_bytes) {
      throw InputListError("holds more than " + std::to_string(most_list_bytes >> 20) +
                           " MiB of names, the most xdlhost takes");
    }
    text.append(buffer, count);
  }
  // fread gives 0 both at the end and on an error; without this test a list cut short would pass
  // as whole.
  if (std::ferror(file)) throw InputListError(std::string("cannot be read: ") + std::strerror(errno));
  return split_input_list(text, nul_separated);
}

}  // namespace kvhost::cli
