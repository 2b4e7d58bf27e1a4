#include "host/file_procs.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "host/os_services.h"

namespace kvhost {
namespace {

// The plug-in holds a 32-bit handle per output; it names an OutputFile here.
std::mutex table_lock;
std::unordered_map<uint32_t, OutputFile*> open_outputs;
uint32_t next_handle = 1;

uint32_t add_output(OutputFile* output) {
  std::lock_guard guard(table_lock);
  if (next_handle == 0) next_handle = 1;
  const uint32_t handle = next_handle++;
  open_outputs[handle] = output;
  return handle;
}

OutputFile* find_output(uint32_t handle) {
  std::lock_guard guard(table_lock);
  auto found = open_outputs.find(handle);
  return found == open_outputs.end() ? nullptr : found->second;
}

void remove_output(uint32_t handle) {
  std::lock_guard guard(table_lock);
  open_outputs.erase(handle);
}

int32_t XDL_CDECL proc_open(void* target, uint32_t mode, uint32_t* handle) {
  if (target == nullptr || handle == nullptr) return 0;
  return static_cast<OutputFile*>(target)->open(mode, handle);
}

int32_t XDL_CDECL proc_close(uint32_t handle) {
  OutputFile* output = find_output(handle);
  return output == nullptr ? -1 : output->close();
}

int32_t XDL_CDECL proc_spare() { return 0; }

int32_t XDL_CDECL proc_write(uint32_t handle, const void* bytes, uint32_t count) {
  OutputFile* output = find_output(handle);
  return output == nullptr ? 0 : output->write(bytes, count);
}

int32_t XDL_CDECL proc_seek(uint32_t handle, int32_t offset, int32_t origin) {
  OutputFile* output = find_output(handle);
  return output == nullptr ? -1 : output->seek(offset, origin);
}

XDLFILEPROCS procs = {proc_open, proc_close, proc_spare, proc_write, proc_seek};

int32_t clamp_position(uint64_t position) {
  return position > INT32_MAX ? INT32_MAX : static_cast<int32_t>(position);
}

}  // namespace

XDLFILEPROCS* output_procs() { return &procs; }

OutputFile OutputFile::to_path(const std::filesystem::path& path) {
  OutputFile output;
  output.path_ = path;
  output.name_ = path.string();
  return output;
}

OutputFile OutputFile::to_standard_output() {
  OutputFile output;
  output.standard_output_ = true;
  output.name_ = "(standard output)";
  return output;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      standard_output_(other.standard_output_),
      file_(other.file_),
      handle_(other.handle_),
      created_(other.created_),
      written_(other.written_),
      failure_(std::move(other.failure_)),
      splice_(std::move(other.splice_)) {
  // Only an output that is not open may move: the handle table points at it.
  other.file_ = nullptr;
  other.handle_ = 0;
  other.created_ = false;
}

OutputFile::~OutputFile() { close_if_open(); }

void OutputFile::fail(const std::string& what, int error_number) noexcept {
  if (!failure_.empty()) return;  // the first failure is the one to tell
  try {
    failure_ = what;
    if (error_number != 0) failure_ += ": " + std::generic_category().message(error_number);
  } catch (...) {
    failure_ = "output failure";
  }
}

int32_t OutputFile::open(uint32_t mode, uint32_t* handle) noexcept {
  if (file_ != nullptr) {
    fail("the output was opened twice", 0);
    return 0;
  }
  if (mode != OF_CREATE) {
    fail("the plug-in asked for an unsupported open mode", 0);
    return 0;
  }
  if (standard_output_) {
    set_binary_mode(stdout);
    file_ = stdout;
  } else {
    errno = 0;
    file_ = std::fopen(path_.string().c_str(), "wb");  // creates or truncates
    if (file_ == nullptr) {
      fail("cannot create the file", errno);
      return 0;
    }
    created_ = true;
  }
  try {
    handle_ = add_output(this);
  } catch (...) {
    fail("out of memory", 0);
    return 0;
  }
  *handle = handle_;
  return 1;
}

int32_t OutputFile::write(const void* bytes, uint32_t count) noexcept {
  if (file_ == nullptr) return 0;
  if (splice_.pending()) return write_spliced(bytes, count);
  errno = 0;
  const size_t done = std::fwrite(bytes, 1, count, file_);
  written_ += done;
  // The plug-in ignores most write results: remember the failure ourselves.
  if (done != count) fail("writing failed", errno);
  return static_cast<int32_t>(done);
}

int32_t OutputFile::seek(int32_t offset, int32_t origin) noexcept {
  if (file_ == nullptr) return -1;
  if (standard_output_) {
    // A pipe cannot seek; standing still at the end is all the plug-in asks
    // for (it seeks by 0 from the end to learn the length).
    if (offset == 0 && (origin == SEEK_END || origin == SEEK_CUR)) return clamp_position(written_);
    fail("the plug-in tried to seek in standard output", 0);
    return -1;
  }
  errno = 0;
  if (std::fflush(file_) != 0) {
    fail("writing failed", errno);
    return -1;
  }
  if (std::fseek(file_, offset, origin) != 0) {
    fail("seeking failed", errno);
    return -1;
  }
  const long position = std::ftell(file_);
  return position < 0 ? -1 : clamp_position(static_cast<uint64_t>(position));
}

int32_t OutputFile::write_spliced(const void* bytes, uint32_t count) noexcept {
  // The splice calls back into write() once its segments are placed.
  try {
    const auto sink = [this](const uint8_t* b, size_t n) { return static_cast<size_t>(write(b, static_cast<uint32_t>(n))) == n; };
    return splice_.write(static_cast<const uint8_t*>(bytes), count, sink) ? static_cast<int32_t>(count) : 0;
  } catch (...) {
    fail("out of memory", 0);
    return 0;
  }
}

int32_t OutputFile::close() noexcept {
  if (file_ == nullptr) return -1;
  if (splice_.pending()) {
    try {
      splice_.finish([this](const uint8_t* b, size_t n) { return static_cast<size_t>(write(b, static_cast<uint32_t>(n))) == n; });
    } catch (...) {
      fail("out of memory", 0);
    }
  }
  remove_output(handle_);
  handle_ = 0;
  errno = 0;
  // Buffered bytes reach the disk here, so a full disk may show up only now.
  const int result = standard_output_ ? std::fflush(file_) : std::fclose(file_);
  file_ = nullptr;
  if (result != 0) fail("writing failed", errno);
  return result == 0 ? 0 : -1;
}

void OutputFile::close_if_open() noexcept {
  if (file_ != nullptr) close();
}

void OutputFile::discard() noexcept {
  close_if_open();
  if (!created_) return;
  std::error_code ignored;
  // Never remove a device or anything else that is not a plain file we wrote.
  if (std::filesystem::is_regular_file(path_, ignored)) std::filesystem::remove(path_, ignored);
  created_ = false;
}

}  // namespace kvhost
