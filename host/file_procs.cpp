#include "host/file_procs.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <unordered_map>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "host/os_services.h"
#include "host/temporary_output.h"
#include "host/temporary_registry.h"
#include "platform/win_services.h"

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

// Where a chain of symbolic links ends that names no file yet: the new
// file is made there and the links stay, as for a link to a file.
std::filesystem::path end_of_links(std::filesystem::path path, std::error_code& error) {
  namespace fs = std::filesystem;
  std::error_code absent;  // the end of the chain is not there: that is the point
  for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(path, absent)); ++hop) {
    const fs::path next = fs::read_symlink(path, error);
    if (error) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

}  // namespace

XDLFILEPROCS* output_procs() { return &procs; }

OutputFile OutputFile::to_path(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  OutputFile output;
  output.name_ = text_from_path(path);
  output.target_ = path;
  if (const std::optional<int> descriptor = inherited_descriptor(path)) {
    output.kind_ = *descriptor == 1 ? Kind::standard_output : Kind::descriptor;
    output.descriptor_ = *descriptor;
    return output;
  }
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error && error != std::errc::no_such_file_or_directory) output.look_error_ = error;
  if (fs::is_directory(status)) {
    output.kind_ = Kind::folder;
  } else if ((fs::exists(status) && !fs::is_regular_file(status)) || is_windows_device(path)) {
    output.kind_ = Kind::stream;  // a pipe, a device, /dev/stdout on a pipe, NUL
  } else if (fs::is_regular_file(status)) {
    // Through a symbolic link the file it names is replaced, not the link.
    fs::path resolved = fs::canonical(path, error);
    if (!error) output.target_ = std::move(resolved);
  } else if (!fs::exists(status) && fs::is_symlink(fs::symlink_status(path, error))) {
    output.target_ = end_of_links(path, error);
    if (error) output.look_error_ = error;
  }
  output.target_existed_ = fs::exists(fs::symlink_status(output.target_, error));
  output.target_identity_ = file_identity(output.target_);
  return output;
}

OutputFile OutputFile::to_standard_output() {
  OutputFile output;
  output.kind_ = Kind::standard_output;
  output.name_ = "(standard output)";
  return output;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : name_(std::move(other.name_)),
      kind_(other.kind_),
      descriptor_(other.descriptor_),
      target_(std::move(other.target_)),
      look_error_(other.look_error_),
      target_existed_(other.target_existed_),
      target_identity_(other.target_identity_),
      temporary_(std::move(other.temporary_)),
      temporary_slot_(other.temporary_slot_),
      synced_(other.synced_),
      file_(other.file_),
      handle_(other.handle_),
      written_(other.written_),
      failure_(std::move(other.failure_)),
      splice_(std::move(other.splice_)) {
  // Only an output that is not open may move: the handle table points at it.
  other.file_ = nullptr;
  other.handle_ = 0;
  other.temporary_.clear();
  other.temporary_slot_ = -1;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::fail(const std::string& what, int error_number) noexcept {
  fail(what, error_number == 0 ? std::error_code() : std::error_code(error_number, std::generic_category()));
}

void OutputFile::fail(const std::string& what, const std::error_code& error) noexcept {
  if (!failure_.empty()) return;  // the first failure is the one to tell
  try {
    failure_ = what;
    if (error) failure_ += ": " + error.message();
  } catch (...) {
    failure_ = "output failure";
  }
}

bool OutputFile::open_stream() noexcept {
  if (kind_ == Kind::standard_output) {
    set_binary_mode(stdout);
    file_ = stdout;
    return true;
  }
  errno = 0;
#if defined(_WIN32)
  file_ = open_file(target_, "wb");
#else
  if (kind_ == Kind::descriptor) {
    // A copy, so that closing the output leaves the shell's descriptor open.
    const int copy = fcntl(descriptor_, F_DUPFD_CLOEXEC, 3);
    file_ = copy < 0 ? nullptr : fdopen(copy, "wb");
    if (file_ == nullptr && copy >= 0) ::close(copy);
    if (file_ == nullptr) fail("cannot open the output", errno);
    return file_ != nullptr;
  }
  // A pipe or device: opened as it is, neither created nor truncated.
  const int descriptor = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  file_ = descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
  if (file_ == nullptr && descriptor >= 0) ::close(descriptor);
#endif
  if (file_ == nullptr) fail("cannot open the output", errno);
  return file_ != nullptr;
}

bool OutputFile::open_temporary() noexcept {
  std::error_code error;
  TemporaryOutput created;
  try {
    if (target_existed_) error = check_writable(target_);
    if (!error) created = create_temporary_beside(target_, error);
  } catch (...) {
    error = std::make_error_code(std::errc::not_enough_memory);
  }
  if (created.file == nullptr) {
    // A folder that is not there is the user's slip to name, not the file.
    std::error_code ignored;
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    if (!std::filesystem::exists(folder, ignored)) {
      fail("the output folder " + text_from_path(folder) + " does not exist", 0);
    } else {
      fail("cannot create the file", error);
    }
    return false;
  }
  file_ = created.file;
  temporary_ = std::move(created.path);
  // Where a second interrupt, which ends the process at once, finds it.
  try {
    temporary_slot_ = register_temporary_path(text_from_path(temporary_).c_str());
  } catch (...) {
    temporary_slot_ = -1;  // only its job removes it then
  }
  return true;
}

int32_t OutputFile::open(uint32_t mode, uint32_t* handle) noexcept {
  if (file_ != nullptr || !temporary_.empty()) {
    fail("the output was opened twice", 0);
    return 0;
  }
  if (mode != OF_CREATE) {
    fail("the plug-in asked for an unsupported open mode", 0);
    return 0;
  }
  if (look_error_) {
    fail("cannot create the file", look_error_);
    return 0;
  }
  if (kind_ == Kind::folder) {
    fail("cannot create the file", std::make_error_code(std::errc::is_a_directory));
    return 0;
  }
  if (!(streaming() ? open_stream() : open_temporary())) return 0;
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
  if (streaming()) {
    // A pipe cannot seek; standing still at the end is all the plug-in asks
    // for (it seeks by 0 from the end to learn the length).
    if (offset == 0 && (origin == SEEK_END || origin == SEEK_CUR)) return clamp_position(written_);
    fail("the plug-in tried to seek in a stream", 0);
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

SegmentSplice::Sink OutputFile::splice_sink() {
  return [this](const uint8_t* bytes, size_t count) {
    return static_cast<size_t>(write(bytes, static_cast<uint32_t>(count))) == count;
  };
}

int32_t OutputFile::write_spliced(const void* bytes, uint32_t count) noexcept {
  // The splice calls back into write() once its segments are placed.
  try {
    return splice_.write(static_cast<const uint8_t*>(bytes), count, splice_sink()) ? static_cast<int32_t>(count) : 0;
  } catch (...) {
    fail("out of memory", 0);
    return 0;
  }
}

int32_t OutputFile::close() noexcept {
  if (file_ == nullptr) return -1;
  if (splice_.pending()) {
    try {
      splice_.finish(splice_sink());
    } catch (...) {
      fail("out of memory", 0);
    }
  }
  remove_output(handle_);
  handle_ = 0;
  errno = 0;
  // Buffered bytes reach the disk here, so a full disk may show up only now.
  // Flushed first: msvcrt's fclose (under Wine at least) returns 0 when its
  // final flush fails, where fflush says so.
  int result = std::fflush(file_);
  if (result != 0) fail("writing failed", errno);
  // On the disk before it can take the destination's place (commit): a
  // write that fails there (a full disk on NFS, an I/O error) fails the job.
  if (result == 0 && synced_ && !temporary_.empty()) {
    const std::error_code error = sync_to_disk(file_);
    if (error) {
      fail("writing failed", error);
      result = EOF;
    }
  }
  if (kind_ != Kind::standard_output && std::fclose(file_) != 0 && result == 0) {
    result = EOF;
    fail("writing failed", errno);
  }
  file_ = nullptr;
  return result == 0 ? 0 : -1;
}

void OutputFile::close_if_open() noexcept {
  if (file_ != nullptr) close();
}

void OutputFile::forget_temporary() noexcept {
  unregister_temporary_path(temporary_slot_);
  temporary_slot_ = -1;
  temporary_.clear();
}

void OutputFile::discard() noexcept {
  close_if_open();
  if (temporary_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
  forget_temporary();
}

bool OutputFile::commit() noexcept {
  close_if_open();
  if (failed()) {
    discard();
    return false;
  }
  if (temporary_.empty()) return true;  // a stream: nothing to move
  std::error_code error;
  Publication published = Publication::failed;
  // What is there must be what was there when the job was planned: another
  // job that has put its own result there in the meantime is not undone.
  const std::optional<FileIdentity> now = file_identity(target_);
  if (!target_existed_) {
    published = publish_as_new(temporary_, target_, synced_, error);
  } else if (now == target_identity_) {
    published = publish_replacing(temporary_, target_, synced_, error);
  } else if (!now) {
    published = publish_as_new(temporary_, target_, synced_, error);  // removed meanwhile
  } else {
    published = Publication::destination_taken;
  }
  switch (published) {
    case Publication::done: forget_temporary(); return true;
    case Publication::destination_taken:
      fail("another program wrote this file while it was being converted; it is left as it is", 0);
      break;
    case Publication::failed: fail("cannot move the finished file into place", error); break;
  }
  discard();
  return false;
}

}  // namespace kvhost
