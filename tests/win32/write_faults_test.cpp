// KVJFWRIT.KXF on its real target while the host's output fails: a write
// that fails, returns nothing or comes back short, at each write of a job in
// turn, and a seek that fails at each seek in turn. The plug-in must finish
// the job without crashing or looping, report the one failure it can see (a
// short first header write, error 2), and hand back the seek's answer as the
// file size, so that a host that remembers its own failures can report them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "include/xdl_host.h"

namespace {

enum class Fault { none, write_fails, write_returns_zero, write_short, seek_fails };

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::none: return "none";
    case Fault::write_fails: return "write returns -1";
    case Fault::write_returns_zero: return "write returns 0";
    case Fault::write_short: return "write returns half";
    case Fault::seek_fails: return "seek returns -1";
  }
  return "?";
}

// One output and the fault it is to show at one call.
struct FaultyOutput {
  Fault fault = Fault::none;
  int at_call = -1;  // the index among writes (or seeks) that fails
  std::vector<uint8_t> bytes;
  int writes = 0, seeks = 0, closes = 0, calls = 0;
};
FaultyOutput* current = nullptr;

// A plug-in that retried a failing write for ever would call far more often
// than a clean job does; past this many calls the output stops failing, so
// the test ends and reports the loop instead of hanging.
constexpr int call_limit = 100000;

bool failing_now(Fault kind, int index) {
  return current->calls < call_limit && current->fault == kind && current->at_call == index;
}

int32_t __cdecl open_output(void* target, uint32_t, uint32_t* handle) {
  current = static_cast<FaultyOutput*>(target);
  *handle = 0x5EED;
  return 1;
}
int32_t __cdecl close_output(uint32_t) {
  current->calls++;
  current->closes++;
  return 0;
}
int32_t __cdecl spare() { return 0; }
int32_t __cdecl write_output(uint32_t, const void* bytes, uint32_t count) {
  const int index = current->writes++;
  current->calls++;
  if (failing_now(Fault::write_fails, index)) return -1;
  if (failing_now(Fault::write_returns_zero, index)) return 0;
  const uint32_t taken = failing_now(Fault::write_short, index) ? count / 2 : count;
  const auto* p = static_cast<const uint8_t*>(bytes);
  current->bytes.insert(current->bytes.end(), p, p + taken);
  return static_cast<int32_t>(taken);
}
int32_t __cdecl seek_output(uint32_t, int32_t, int32_t) {
  const int index = current->seeks++;
  current->calls++;
  if (failing_now(Fault::seek_fails, index)) return -1;
  return static_cast<int32_t>(current->bytes.size());
}
XDLFILEPROCS procs = {open_output, close_output, spare, write_output, seek_output};

std::vector<int32_t> error_codes;
int32_t __stdcall record_error(HINSTANCE, int32_t code, const char*, const char*) {
  error_codes.push_back(code);
  return 0;
}

struct Plugin {
  HMODULE module = nullptr;
  KVXDLBEGINWRITEPROC begin = nullptr;
  KVXDLWRITEBLOCKPROC write_block = nullptr;
  KVXDLENDWRITEPROC end = nullptr;
};

Plugin load_plugin() {
  Plugin plugin;
  plugin.module = LoadLibraryA(KVJF_KXF_PATH);
  if (plugin.module == nullptr) return plugin;
  // Through void (*)(): the one function type GCC lets any other be cast from.
  auto by_ordinal = [&](int n) {
    return reinterpret_cast<void (*)()>(GetProcAddress(plugin.module, MAKEINTRESOURCEA(n)));
  };
  auto get_ext = reinterpret_cast<KVXDLGETEXTPROC>(by_ordinal(xdl_ordinal_get_ext));
  plugin.begin = reinterpret_cast<KVXDLBEGINWRITEPROC>(by_ordinal(xdl_ordinal_begin_write));
  plugin.write_block = reinterpret_cast<KVXDLWRITEBLOCKPROC>(by_ordinal(xdl_ordinal_write_block));
  plugin.end = reinterpret_cast<KVXDLENDWRITEPROC>(by_ordinal(xdl_ordinal_end_write));
  XDLINFO info{};
  info.error_proc = record_error;
  if (get_ext != nullptr) get_ext(&info);
  return plugin;
}

// A 4-bit bitmap at high quality with busy rows: several strips whose coded
// bytes outgrow the output buffer, so writes happen inside blocks too.
struct Bitmap {
  static constexpr int32_t width = 61, height = 50;
  static constexpr int32_t stride = ((4 * width + 31) / 32) * 4;
  std::vector<uint8_t> info = std::vector<uint8_t>(40 + 16 * 4);
  std::vector<uint8_t> rows = std::vector<uint8_t>(size_t(stride) * height);
  Bitmap() {
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 4;
    std::memcpy(info.data(), &header, sizeof header);
    for (size_t i = 40; i < info.size(); ++i) info[i] = static_cast<uint8_t>(i * 37);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  }
};

struct JobRun {
  bool begun = false;
  std::vector<int32_t> block_results;
  int32_t end_result = 0;
  uint32_t file_size = 0;
};

JobRun run_job(const Plugin& plugin, const Bitmap& bitmap, FaultyOutput& output) {
  JobRun run;
  int32_t out_word = 0;
  XDLJOB job = plugin.begin(&output, &procs, "faults.jpg", reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.info.data()),
                            nullptr, &out_word);
  if (job == nullptr) return run;
  run.begun = true;
  XDLPROGRESS progress{};
  constexpr int32_t block = 7;  // rows per call, top first
  for (int32_t top = 0; top < Bitmap::height; top += block) {
    const int32_t count = std::min(block, Bitmap::height - top);
    const uint8_t* lowest = bitmap.rows.data() + size_t(Bitmap::height - top - count) * Bitmap::stride;
    run.block_results.push_back(plugin.write_block(job, uint32_t(count), Bitmap::stride, lowest, &progress));
  }
  XDLENDINFO end{};
  run.end_result = plugin.end(job, &end);
  run.file_size = end.file_size;
  return run;
}

class WriteFaults : public testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = load_plugin(); }
  void SetUp() override {
    ASSERT_NE(plugin_.module, nullptr) << "LoadLibraryA(" << KVJF_KXF_PATH << "), error " << GetLastError();
    ASSERT_TRUE(plugin_.begin && plugin_.write_block && plugin_.end);
  }
  static Plugin plugin_;
  Bitmap bitmap_;
};
Plugin WriteFaults::plugin_;

TEST_F(WriteFaults, EveryWriteAndSeekFailingInTurn) {
  FaultyOutput clean;
  error_codes.clear();
  const JobRun clean_run = run_job(plugin_, bitmap_, clean);
  ASSERT_TRUE(clean_run.begun);
  ASSERT_TRUE(error_codes.empty());
  ASSERT_GT(clean.writes, 3) << "the job should write inside its blocks as well";
  ASSERT_EQ(clean_run.file_size, clean.bytes.size());

  for (Fault fault : {Fault::write_fails, Fault::write_returns_zero, Fault::write_short, Fault::seek_fails}) {
    const int calls = fault == Fault::seek_fails ? clean.seeks : clean.writes;
    for (int at = 0; at < calls; ++at) {
      SCOPED_TRACE(std::string(fault_name(fault)) + " at call " + std::to_string(at));
      FaultyOutput output;
      output.fault = fault;
      output.at_call = at;
      error_codes.clear();
      const JobRun run = run_job(plugin_, bitmap_, output);
      ASSERT_TRUE(run.begun);
      EXPECT_LT(output.calls, call_limit) << "the plug-in kept calling the failing output";
      EXPECT_EQ(output.writes, clean.writes) << "a failed write is neither retried nor the end of the job";
      EXPECT_EQ(output.closes, 1);
      for (int32_t result : run.block_results) EXPECT_EQ(result, XDL_BLOCK_OK);
      EXPECT_EQ(run.end_result, 1);
      // Only a short first write (the header) is the plug-in's to report.
      const bool header_short = fault != Fault::seek_fails && at == 0;
      EXPECT_EQ(error_codes, header_short ? std::vector<int32_t>{XDL_ERR_HEADER_SHORT} : std::vector<int32_t>{});
      // The size handed back is the output's own answer: after a failed
      // write it falls short of the stream, after a failed final seek it is
      // the failure itself, and a host comparing it learns of both.
      const bool last_seek_fails = fault == Fault::seek_fails && at == clean.seeks - 1;
      if (last_seek_fails) {
        EXPECT_EQ(run.file_size, 0xFFFFFFFFu);
      } else {
        EXPECT_EQ(run.file_size, output.bytes.size());
        if (fault != Fault::seek_fails) {
          EXPECT_LT(run.file_size, clean_run.file_size);
        }
      }
    }
  }
}

}  // namespace
