#include "host/readers/open_input.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "host/os_services.h"
#include "host/readers/input_error.h"
#include "host/readers/row_spool.h"

namespace kvhost {
namespace {

// An input that cannot seek goes to a temporary file first: the readers
// need to seek, and a temporary file does not take memory.
std::unique_ptr<ByteSource> spool_whole(std::FILE* stream, const std::string& name) {
  auto spool = std::make_unique<RowSpool>(name);
  std::vector<uint8_t> chunk(size_t{1} << 16);
  size_t got;
  // The spool refuses more than max_spool_bytes.
  while ((got = std::fread(chunk.data(), 1, chunk.size(), stream)) > 0) spool->append(chunk.data(), got);
  if (std::ferror(stream)) throw InputError("reading failed");
  return spool;
}

// Why a path cannot be an input, in the user's terms.
std::string unreachable(const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) return "no such file";
  if (error == std::errc::too_many_symbolic_link_levels) return "a loop of symbolic links";
  if (error == std::errc::permission_denied) return "permission denied";
  return "cannot be examined: " + error.message();
}

}  // namespace

std::unique_ptr<ByteSource> open_input(const std::string& path) {
  if (path == "-") {
    set_binary_mode(stdin);
    return spool_whole(stdin, "(standard input)");
  }
  const std::filesystem::path file = path_from_text(path);
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (error) throw InputError(unreachable(error));
  if (!std::filesystem::exists(status)) throw InputError("no such file");
  if (std::filesystem::is_directory(status)) throw InputError("is a directory");
  if (!std::filesystem::is_regular_file(status)) {
    // A pipe or device: its size is unknown until it has been read.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(open_file(file, "rb"), std::fclose);
    if (!stream) throw InputError("cannot be opened for reading");
    return spool_whole(stream.get(), path);
  }
  std::ifstream stream(file, std::ios::binary);
  if (!stream) throw InputError("cannot be opened for reading");
  const uint64_t size = std::filesystem::file_size(file, error);
  if (error) throw InputError("cannot be opened for reading");
  return std::make_unique<FileSource>(std::move(stream), size, path);
}

}  // namespace kvhost
