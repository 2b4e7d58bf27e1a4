// Encodes the sample set through a plug-in library loaded as a host loads it,
// one file per sample, quality and split, each with a log of what the host
// saw (write sizes, progress, results); or compares two such directories.
//
//   kvjf_encode_set encode PLUGIN OUTDIR
//   kvjf_encode_set compare EXPECTED_DIR ACTUAL_DIR
//
// Built natively and for Win32 from this one source: the Windows DLL under
// Wine must give the files the native library gives, byte for byte.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "include/xdl_host.h"
#include "tests/win32/sample_set.h"

namespace fs = std::filesystem;
using kvjf_win32::Sample;

namespace {

// What one encoding job produces. out_open and on_progress reach it through a pointer they are
// handed; the other file callbacks get only a handle and go through current.
struct Output {
  std::vector<uint8_t> bytes;
  std::ostringstream log;
};

// target is the first argument encode gives to begin_write. The handle is a fixed number that no
// callback checks; the logs print it in decimal, so 0x51 shows as 81.
int32_t XDL_CDECL out_open(void* target, uint32_t mode, uint32_t* handle) {
  auto* out = static_cast<Output*>(target);
  out->log << "open " << mode << "\n";
  *handle = 0x51;
  return 1;
}
// encode must set this before begin_write, because the plug-in may call the file procedures and
// the option getter during that call.
Output* current = nullptr;  // the one output open at a time
int32_t XDL_CDECL out_close(uint32_t handle) {
  current->log << "close " << handle << "\n";
  return 0;
}
int32_t XDL_CDECL out_spare() {
  current->log << "spare\n";
  return 0;
}
// Appends at the end whatever was sought before, and reports the full count, so the plug-in never
// sees a short write here.
int32_t XDL_CDECL out_write(uint32_t handle, const void* bytes, uint32_t count) {
  current->log << "write " << handle << " " << count << "\n";
  const auto* p = static_cast<const uint8_t*>(bytes);
  current->bytes.insert(current->bytes.end(), p, p + count);
  return static_cast<int32_t>(count);
}
// Nothing moves: the request is logged and the answer is the number of bytes written so far, for
// every offset and origin.
int32_t XDL_CDECL out_seek(uint32_t handle, int32_t offset, int32_t origin) {
  current->log << "seek " << handle << " " << offset << " " << origin << "\n";
  return static_cast<int32_t>(current->bytes.size());
}
XDLFILEPROCS file_procs = {out_open, out_close, out_spare, out_write, out_seek};

// The error procedure is handed over in get_ext, before any job exists, so it has to cope with a
// null current.
int32_t XDL_CALL on_error(HINSTANCE, int32_t code, const char* module, const char* name) {
  if (current != nullptr) current->log << "error " << code << " " << module << " " << name << "\n";
  return 0;
}

// user_value is the address of the job's Output, put into XDLPROGRESS by encode. The text format
// matters, since compare holds the logs against each other byte for byte.
int32_t XDL_CALL on_progress(int32_t zero, int32_t percent, uintptr_t user_value) {
  reinterpret_cast<Output*>(user_value)->log << "progress " << zero << " " << percent << "\n";
  return 1;
}

// The entry points of a loaded library. load hands one out only when all four were found, so
// encode calls them without checking.
struct Plugin {
  KVXDLGETEXTPROC get_ext = nullptr;
  KVXDLBEGINWRITEPROC begin_write = nullptr;
  KVXDLWRITEBLOCKPROC write_block = nullptr;
  KVXDLENDWRITEPROC end_write = nullptr;
};

// Windows looks the procedure up by ordinal, other platforms by name. Each build therefore leaves
// one parameter unused, hence the attributes.
template <class Procedure>
Procedure find_export(HMODULE module, [[maybe_unused]] const char* name, [[maybe_unused]] int ordinal) {
#if defined(_WIN32)
  return find_procedure<Procedure>(module, MAKEINTRESOURCEA(ordinal));  // as a host finds them
#else
  return find_procedure<Procedure>(module, name);
#endif
}

// The module is never freed, so the pointers stay valid until the program ends.
std::optional<Plugin> load(const char* path) {
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) return std::nullopt;
  Plugin p;
  p.get_ext = find_export<KVXDLGETEXTPROC>(module, "KVXDLget_ext", xdl_ordinal_get_ext);
  p.begin_write = find_export<KVXDLBEGINWRITEPROC>(module, "KVXDLbegin_write", xdl_ordinal_begin_write);
  p.write_block = find_export<KVXDLWRITEBLOCKPROC>(module, "KVXDLwrite_block", xdl_ordinal_write_block);
  p.end_write = find_export<KVXDLENDWRITEPROC>(module, "KVXDLend_write", xdl_ordinal_end_write);
  if (!p.get_ext || !p.begin_write || !p.write_block || !p.end_write) return std::nullopt;
  return p;
}

// The option block: the LOSSY_QUALITY text, or none.
struct Options {
  // Without a value TavXOptBlkGet answers 1 and leaves the caller's text alone.
  std::optional<std::string> quality;
};

// Runs one whole job: begin, a write for each entry of the split, end. The split's row counts must
// add up to the sample's height, or the pixel address below would leave the picture or rows would
// be missing.
void encode(const Plugin& plugin, const Sample& s, const Options& options,
            const kvjf_win32::Split& split, Output& out) {
  current = &out;
  int32_t out_word = 0;
  // Two pointers make a round trip here: &out comes back as out_open's target, and &options as the
  // option block of TavXOptBlkGet. The cast only satisfies the parameter type, as the getter reads
  // the block as const.
  XDLJOB job = plugin.begin_write(&out, &file_procs, "sample.jpg",
                                  reinterpret_cast<const BITMAPINFOHEADER*>(s.info.data()),
                                  const_cast<Options*>(&options), &out_word);
  out.log << "begin " << (job != nullptr) << " " << out_word << "\n";
  if (job == nullptr) return;
  XDLPROGRESS progress{};
  progress.bytes_total = s.stride * s.height;
  // One byte short of five rows, so the interval does not fall on a row boundary. A 100 pixel wide
  // 24-bit sample has a stride of 300 and an interval of 1499.
  progress.report_interval = s.stride * 5 - 1;
  progress.user_value = reinterpret_cast<uintptr_t>(&out);
  progress.progress_proc = on_progress;
  int32_t top = 0;
  for (uint32_t rows : split.blocks) {
    // A block's lowest line in memory is its bottom row.
    const int32_t bottom = rows == 0 ? 0 : top + static_cast<int32_t>(rows) - 1;
    const uint8_t* lowest =
        s.pixels.data() + static_cast<size_t>(s.height - 1 - bottom) * static_cast<size_t>(s.stride);
    // The same progress record goes into each call, so its counters can carry over between blocks.
    // A result is logged but does not stop the loop; later blocks and end_write still run, and the
    // log shows how the plug-in answers them.
    const int32_t result = plugin.write_block(job, rows, s.stride, lowest, &progress);
    out.log << "block " << rows << " -> " << result << " " << progress.bytes_reported << " "
            << progress.bytes_pending << "\n";
    top += static_cast<int32_t>(rows);
  }
  XDLENDINFO end{};
  const int32_t result = plugin.end_write(job, &end);
  out.log << "end " << result << " " << end.file_size << "\n";
  current = nullptr;
}

bool write_file(const fs::path& path, const void* data, size_t size) {
  // Binary mode keeps the Windows build from turning each newline of a log into two bytes, which
  // would make all logs differ from the native ones.
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(f);
}

// Returns 0 when every file was written and 1 at the first failure, leaving the files written so
// far.
int encode_all(const char* plugin_path, const fs::path& dir) {
  const std::optional<Plugin> plugin = load(plugin_path);
  if (!plugin) {
    std::fprintf(stderr, "cannot load the plug-in %s with its four procedures\n", plugin_path);
    return 1;
  }
  // Done once, before the first job: it tells the plug-in where errors go and which module holds
  // the option getter.
  XDLINFO info{};
  info.error_proc = on_error;
  info.host_module = GetModuleHandleA(nullptr);  // this program exports TavXOptBlkGet
  plugin->get_ext(&info);

  std::error_code ignored;
  // Empties the output directory first, so that files of an earlier run cannot turn up as
  // unexpected in compare. Whatever else is in the directory goes too.
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  int files = 0;
  // The sample set in both arithmetics, and the widths in the precise one.
  std::vector<std::pair<Sample, bool>> samples;
  // The flag says whether the sample also runs at the qualities without the word "precise" and in
  // all splits. The width samples get false, which keeps their large number affordable.
  for (Sample& s : kvjf_win32::sample_set()) samples.push_back({std::move(s), true});
  for (Sample& s : kvjf_win32::width_set()) samples.push_back({std::move(s), false});
  for (const auto& [s, classic_too] : samples) {
    std::vector<std::pair<std::string, Options>> qualities;
    for (int q : kvjf_win32::sample_qualities) {
      if (!classic_too) break;
      std::string label = "q";
      label.append(std::to_string(q));
      qualities.push_back({label, {std::to_string(q)}});
    }
    for (int q : kvjf_win32::precise_qualities) {
      std::string label = "q";
      label.append(std::to_string(q)).append("precise");
      qualities.push_back({label, {std::to_string(q) + " precise"}});
    }
    // One sample is enough for these, since they exercise the option text and not the picture.
    if (s.name == "bgr24_scene_100x37") {
      // The option text as the host stores it: default, junk, sign, wrapping.
      qualities.push_back({"qdefault", {}});
      qualities.push_back({"qspaces", {"  85x"}});
      qualities.push_back({"qnegative", {"-5"}});
      qualities.push_back({"qwrapped", {"4294967346"}});  // 2^32 + 50
      qualities.push_back({"qletters", {"abc"}});
    }
    for (const auto& [label, options] : qualities) {
      for (const auto& split : kvjf_win32::sample_splits(s.height)) {
        if (!classic_too && std::string(split.name) != "whole") continue;
        // A fresh Output for each job, so neither bytes nor log lines leak into the next file.
        Output out;
        encode(*plugin, s, options, split, out);
        std::string stem = s.name;  // appended piece by piece: GCC 12 warns wrongly on a + chain
        stem.append("_").append(label).append("_").append(split.name);
        // str() returns a new string each time; data and size below must come from the same one.
        const std::string log = out.log.str();
        if (!write_file(dir / (stem + ".jpg"), out.bytes.data(), out.bytes.size()) ||
            !write_file(dir / (stem + ".log"), log.data(), log.size())) {
          std::fprintf(stderr, "cannot write %s in %s\n", stem.c_str(), dir.string().c_str());
          return 1;
        }
        files += 2;
      }
    }
  }
  std::printf("%d files written to %s\n", files, dir.string().c_str());
  return 0;
}

// Reads the files of one directory whole, keyed by bare name so that two directories can be
// matched. The map also sorts them, giving reports in a steady order whatever order the file
// system lists.
std::map<std::string, std::vector<char>> read_dir(const fs::path& dir) {
  std::map<std::string, std::vector<char>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream f(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return files;
}

// Returns 0 only if both directories hold the same names with the same bytes.
int compare(const fs::path& expected_dir, const fs::path& actual_dir) {
  if (!fs::is_directory(expected_dir) || !fs::is_directory(actual_dir)) {
    std::fprintf(stderr, "not directories: %s %s\n", expected_dir.string().c_str(), actual_dir.string().c_str());
    return 1;
  }
  const auto expected = read_dir(expected_dir);
  const auto actual = read_dir(actual_dir);
  int differences = 0;
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      std::printf("missing: %s\n", name.c_str());
      ++differences;
      continue;
    }
    const std::vector<char>& other = found->second;
    if (other == bytes) continue;
    // Stops at the shorter length, so when one file is a prefix of the other the reported byte is
    // the shorter file's size.
    size_t at = 0;
    while (at < bytes.size() && at < other.size() && bytes[at] == other[at]) ++at;
    std::printf("differs: %s (%zu and %zu bytes, first difference at byte %zu)\n", name.c_str(),
                bytes.size(), other.size(), at);
    if (fs::path(name).extension() != ".jpg") {
      // Text: the first line that differs, both ways.
      const size_t start = std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)).rfind('\n');
      // The start of the differing line. With "open 1" and a newline before it, a difference at
      // byte 9 finds that newline at 6 and gives 7. Both texts agree up to there, so one offset
      // serves both.
      const size_t from = start == std::string::npos ? 0 : start + 1;
      // A text that ends at this offset yields an empty line, and a last line without a newline is
      // taken to its end.
      auto line_at = [from](const std::vector<char>& text) {
        std::string line(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end());
        return line.substr(0, line.find('\n'));
      };
      std::printf("  expected: %s\n  actual:   %s\n", line_at(bytes).c_str(), line_at(other).c_str());
    }
    ++differences;
  }
  // The loop above walks the expected names only, so extra files need this second pass.
  for (const auto& entry : actual) {
    if (expected.count(entry.first) == 0) {
      std::printf("unexpected: %s\n", entry.first.c_str());
      ++differences;
    }
  }
  // An empty expected directory must fail; otherwise a run that produced nothing would count as
  // agreement.
  if (expected.empty()) {
    std::printf("nothing to compare in %s\n", expected_dir.string().c_str());
    return 1;
  }
  // The first number counts expected files, the second also missing and unexpected ones: two
  // matching files and one extra give 2 compared, 1 differ.
  std::printf("%zu files compared, %d differ\n", expected.size(), differences);
  return differences == 0 ? 0 : 1;
}

}  // namespace

// The host's option getter, found by name in this program.
#if defined(_WIN32)
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif
// Returns 0 when it has written the value and 1 when there is none. C linkage keeps the name
// unmangled for the lookup. text needs room for 128 bytes, and a longer value is cut to 127
// characters and a terminator.
extern "C" HOST_EXPORT int32_t XDL_CALL TavXOptBlkGet(void* option_block, const char* key, char* text) {
  const auto* options = static_cast<const Options*>(option_block);
  // Logged before the checks, so questions for keys this host does not answer show up as well.
  if (current != nullptr) current->log << "option " << key << "\n";
  if (options == nullptr || std::strcmp(key, "LOSSY_QUALITY") != 0 || !options->quality) return 1;
  std::snprintf(text, 128, "%s", options->quality->c_str());
  return 0;
}

// Exit status 2 means wrong usage; 1 means a failed run or a difference.
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "encode") == 0) return encode_all(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
  std::fprintf(stderr, "usage: kvjf_encode_set encode PLUGIN OUTDIR | compare EXPECTED_DIR ACTUAL_DIR\n");
  return 2;
}
