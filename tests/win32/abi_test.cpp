// The plug-in as a Windows host meets it: KVJFWRIT.KXF loaded with
// LoadLibraryA, its procedures found by ordinal, every export called through
// a probe that watches the stack, and every host procedure written here with
// the convention the host uses (stdcall for the exports, the option getter,
// the error and the progress procedure; cdecl for the output procedures),
// spelled out rather than taken from the plug-in's own header, so that a
// wrong convention on the plug-in's side cannot hide behind the same mistake
// on ours.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/win32/abi_probe.h"

using kvjf_win32::probe_call;
using kvjf_win32::ProbeResult;

#define HOST_STDCALL __attribute__((stdcall))
#define HOST_CDECL __attribute__((cdecl))

namespace {

constexpr uint32_t of_create = 0x1000;
constexpr const char* output_name = "abi.jpg";

// Where the plug-in called the host from: which procedure, the return
// address, and how deep below the probed export's arguments the call came.
// A caller that pops arguments the callee already removed, or leaves ones it
// should have removed, drifts further with every call.
using CallSite = std::tuple<int, uintptr_t, uintptr_t>;
std::set<CallSite> call_sites;
enum Kind { k_open, k_close, k_spare, k_write, k_seek, k_error, k_progress, k_option };

#define NOTE_CALL(kind)                                                                       \
  call_sites.insert({kind, reinterpret_cast<uintptr_t>(__builtin_return_address(0)),          \
                     kvjf_win32::probe_base() -                                               \
                         reinterpret_cast<uintptr_t>(__builtin_frame_address(0))})

struct Output {
  int32_t open_result = 1;
  bool short_first_write = false;
  std::vector<uint8_t> bytes;
  int writes = 0, closes = 0, seeks = 0;
  std::vector<std::string> faults;  // arguments that were not what they should be
};
constexpr uint32_t output_handle = 0x7A11;
Output* open_output = nullptr;

int32_t HOST_CDECL host_open(void* target, uint32_t mode, uint32_t* handle) {
  NOTE_CALL(k_open);
  auto* out = static_cast<Output*>(target);
  if (mode != of_create) out->faults.push_back("open mode " + std::to_string(mode));
  *handle = output_handle;
  open_output = out;
  return out->open_result;
}
int32_t HOST_CDECL host_close(uint32_t handle) {
  NOTE_CALL(k_close);
  if (handle != output_handle) open_output->faults.push_back("close handle");
  open_output->closes++;
  return 0;
}
int32_t HOST_CDECL host_spare() {
  NOTE_CALL(k_spare);
  open_output->faults.push_back("spare called");
  return 0;
}
int32_t HOST_CDECL host_write(uint32_t handle, const void* bytes, uint32_t count) {
  NOTE_CALL(k_write);
  if (handle != output_handle) open_output->faults.push_back("write handle");
  const auto* p = static_cast<const uint8_t*>(bytes);
  open_output->bytes.insert(open_output->bytes.end(), p, p + count);
  const bool shorten = open_output->short_first_write && open_output->writes == 0;
  open_output->writes++;
  return static_cast<int32_t>(count) - (shorten ? 1 : 0);
}
int32_t HOST_CDECL host_seek(uint32_t handle, int32_t offset, int32_t origin) {
  NOTE_CALL(k_seek);
  if (handle != output_handle || offset != 0 || origin != 2) open_output->faults.push_back("seek arguments");
  open_output->seeks++;
  return static_cast<int32_t>(open_output->bytes.size());
}
void* file_procs[5] = {reinterpret_cast<void*>(host_open), reinterpret_cast<void*>(host_close),
                       reinterpret_cast<void*>(host_spare), reinterpret_cast<void*>(host_write),
                       reinterpret_cast<void*>(host_seek)};

struct ErrorCall {
  HINSTANCE instance;
  int32_t code;
  std::string module;
  const char* name;
};
std::vector<ErrorCall> errors;
int32_t HOST_STDCALL host_error(HINSTANCE instance, int32_t code, const char* module, const char* name) {
  NOTE_CALL(k_error);
  errors.push_back({instance, code, module, name});
  return 0;
}

struct Progress {
  int calls = 0;
  int cancel_at = 0;  // this call (1 = the first) asks to cancel
  std::vector<std::string> faults;
};
int32_t HOST_STDCALL host_progress(int32_t zero, int32_t percent, uintptr_t user_value) {
  NOTE_CALL(k_progress);
  auto* p = reinterpret_cast<Progress*>(user_value);
  if (zero != 0 || percent < 0) p->faults.push_back("progress " + std::to_string(zero) + " " + std::to_string(percent));
  return ++p->calls == p->cancel_at ? 0 : 1;
}

struct OptionBlock {
  const char* quality;
};
std::vector<std::string> option_faults;

// The XDLPROGRESS record, as the host lays it out.
struct ProgressRecord {
  int32_t reserved0, bytes_reported, bytes_total, reserved3, report_interval, bytes_pending;
  uintptr_t user_value;
  void* progress_proc;
};
static_assert(sizeof(ProgressRecord) == 32);

uint32_t arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// Found by the plug-in by name in this program (the host module it is given).
extern "C" __declspec(dllexport) int32_t HOST_STDCALL TavXOptBlkGet(void* option_block, const char* key, char* text) {
  NOTE_CALL(k_option);
  const auto* block = static_cast<const OptionBlock*>(option_block);
  if (block == nullptr || std::strcmp(key, "LOSSY_QUALITY") != 0) {
    option_faults.push_back("option getter arguments");
    return 1;
  }
  if (block->quality == nullptr) return 1;
  std::strcpy(text, block->quality);
  return 0;
}

namespace {

class Kxf : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = LoadLibraryA(KVJF_KXF_PATH);
    ASSERT_NE(module, nullptr) << "LoadLibraryA(" << KVJF_KXF_PATH << ") failed, error " << GetLastError();
  }
  static void TearDownTestSuite() {
    if (module != nullptr) FreeLibrary(module);
    module = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module, nullptr);
    errors.clear();
    option_faults.clear();
  }

  static const void* ordinal(int n) {
    return reinterpret_cast<const void*>(GetProcAddress(module, MAKEINTRESOURCEA(n)));
  }

  // Every export removes its arguments and keeps EBX, ESI and EDI.
  static uint32_t call(int export_ordinal, std::initializer_list<uint32_t> args) {
    const void* procedure = ordinal(export_ordinal);
    if (procedure == nullptr) {
      ADD_FAILURE() << "no export @" << export_ordinal;
      return 0;
    }
    const ProbeResult r = probe_call(procedure, args);
    EXPECT_EQ(r.stack_change, 0) << "export @" << export_ordinal << " left the stack off by " << r.stack_change;
    EXPECT_TRUE(r.registers_kept) << "export @" << export_ordinal << " changed EBX, ESI or EDI";
    return r.value;
  }

  static void register_host(void* error_proc) {
    uint32_t info[3] = {0, arg(error_proc), arg(GetModuleHandleA(nullptr))};
    const auto filter = reinterpret_cast<const char*>(call(1, {arg(info)}));
    EXPECT_STREQ(filter, "JPG;JPEG (*.JPG)");
    EXPECT_EQ(info[0], 0xF8u);
  }

  // One whole job: begin, blocks of rows with a progress procedure, end.
  static void run_job(int32_t width, int32_t height, uint32_t rows_per_block, int cancel_at, const char* quality) {
    Output out;
    OptionBlock options{quality};
    std::vector<uint8_t> info(40, 0);
    const int32_t stride = ((24 * width + 31) / 32) * 4;
    const int32_t fields[] = {40, width, height};
    std::memcpy(info.data(), fields, sizeof fields);
    info[12] = 1;   // planes
    info[14] = 24;  // bits per pixel
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / 3 % 251);

    int32_t out_word = 0;
    const uint32_t job = call(2, {arg(&out), arg(file_procs), arg(output_name), arg(info.data()), arg(&options), arg(&out_word)});
    ASSERT_NE(job, 0u);
    EXPECT_EQ(out_word, 96);

    Progress progress{0, cancel_at, {}};
    ProgressRecord record{};
    record.bytes_total = stride * height;
    record.report_interval = stride - 1;  // a report for every row
    record.user_value = reinterpret_cast<uintptr_t>(&progress);
    record.progress_proc = reinterpret_cast<void*>(host_progress);
    int32_t top = 0;
    while (top < height) {
      const uint32_t rows = std::min<uint32_t>(rows_per_block, static_cast<uint32_t>(height - top));
      const uint8_t* lowest = pixels.data() + static_cast<size_t>(height - top - static_cast<int32_t>(rows)) * static_cast<size_t>(stride);
      const uint32_t result = call(3, {job, rows, static_cast<uint32_t>(stride), arg(lowest), arg(&record)});
      EXPECT_TRUE(result == 1 || result == 215) << result;
      if (result == 215) continue;  // the same rows again, as a host that goes on does
      top += static_cast<int32_t>(rows);
    }
    uint32_t end_info[4] = {0xAAAA, 0xBBBB, 0xCCCC, 0};
    EXPECT_EQ(call(4, {job, arg(end_info)}), 1u);
    EXPECT_EQ(end_info[3], out.bytes.size());
    EXPECT_EQ(end_info[0], 0xAAAAu);
    EXPECT_EQ(out.closes, 1);
    EXPECT_EQ(out.seeks, 2);
    // SOI first; the trailer (EOI, then 02 00) last.
    ASSERT_GE(out.bytes.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + 2), (std::vector<uint8_t>{0xFF, 0xD8}));
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.end() - 4, out.bytes.end()), (std::vector<uint8_t>{0xFF, 0xD9, 0x02, 0x00}));
    EXPECT_EQ(out.faults, std::vector<std::string>{});
    EXPECT_EQ(progress.faults, std::vector<std::string>{});
    EXPECT_GE(progress.calls, height);
  }

  static HMODULE module;
};
HMODULE Kxf::module = nullptr;

TEST_F(Kxf, ProceduresAreFoundByOrdinalAndByTheirPlainNames) {
  const struct {
    int ordinal;
    const char* name;
  } exports[] = {{1, "KVXDLget_ext"}, {2, "KVXDLbegin_write"}, {3, "KVXDLwrite_block"},
                 {4, "KVXDLend_write"}, {5, "KVXDLget_ver"}, {100, "WEP"}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(ordinal(e.ordinal), nullptr);
    EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(module, e.name)), ordinal(e.ordinal));
  }
  for (int unused : {6, 7, 99, 101}) EXPECT_EQ(ordinal(unused), nullptr) << "ordinal " << unused;
  for (const char* name : {"KVXDLget_ext@4", "_KVXDLget_ext@4", "KVXDLbegin_write@24", "DllMain", "DllMain@12"})
    EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
}

TEST_F(Kxf, ExportsWithoutAJobRemoveTheirArguments) {
  for (int i = 0; i < 200; ++i) {
    EXPECT_STREQ(reinterpret_cast<const char*>(call(5, {})), "1.00");
    call(100, {0x12345678u});
    register_host(i % 2 == 0 ? reinterpret_cast<void*>(host_error) : nullptr);
  }
}

TEST_F(Kxf, OnlyAnOpenResultOfOneOpensTheOutput) {
  register_host(reinterpret_cast<void*>(host_error));
  const struct {
    int32_t open_result;
    bool begins;
  } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}, {0x101, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("open returns " + std::to_string(c.open_result));
    errors.clear();
    Output out;
    out.open_result = c.open_result;
    OptionBlock options{"50"};
    uint8_t info[40 + 8] = {40, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 1, 0, 1, 0};  // 8 x 8, 1 bit
    info[44] = info[45] = info[46] = 0xFF;  // palette: black, white
    int32_t out_word = 0;
    const uint32_t job = call(2, {arg(&out), arg(file_procs), arg(output_name), arg(info), arg(&options), arg(&out_word)});
    EXPECT_EQ(out_word, 96);
    if (c.begins) {
      ASSERT_NE(job, 0u);
      EXPECT_TRUE(errors.empty());
      uint32_t end_info[4] = {};
      call(4, {job, arg(end_info)});
      continue;
    }
    EXPECT_EQ(job, 0u);
    EXPECT_EQ(out.writes, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 1);
    EXPECT_EQ(errors[0].instance, module);  // the plug-in's own instance handle
    EXPECT_EQ(errors[0].module, "KVJFWRIT.KXF");
    EXPECT_EQ(errors[0].name, output_name);  // the host's own address
  }
}

TEST_F(Kxf, AShortFirstHeaderWriteIsReportedAndTheJobGoesOn) {
  register_host(reinterpret_cast<void*>(host_error));
  Output out;
  out.short_first_write = true;
  OptionBlock options{nullptr};
  uint8_t info[40] = {40, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 1, 0, 24, 0};
  int32_t out_word = 0;
  const uint32_t job = call(2, {arg(&out), arg(file_procs), arg(output_name), arg(info), arg(&options), arg(&out_word)});
  ASSERT_NE(job, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 2);
  EXPECT_EQ(errors[0].instance, module);
  uint32_t end_info[4] = {};
  EXPECT_EQ(call(4, {job, arg(end_info)}), 1u);
}

// Many jobs through every export and every host procedure. The stack depth
// of each call into the host is the same however many calls came before it,
// so a longer image meets the host at no stack depth a shorter one did not.
TEST_F(Kxf, JobsCallTheHostAtFixedStackDepths) {
  register_host(reinterpret_cast<void*>(host_error));
  call_sites.clear();
  for (int i = 0; i < 20; ++i) run_job(40, 24, 5, i % 4 == 3 ? 3 : 0, i % 2 == 0 ? "50" : nullptr);
  const std::set<CallSite> short_jobs = call_sites;
  call_sites.clear();
  for (int i = 0; i < 20; ++i) run_job(40, 240, 5, i % 4 == 3 ? 3 : 0, i % 2 == 0 ? "50" : nullptr);
  EXPECT_EQ(call_sites, short_jobs);
  // Every host procedure but the spare one was called.
  std::set<int> kinds;
  for (const auto& site : short_jobs) kinds.insert(std::get<0>(site));
  EXPECT_EQ(kinds, (std::set<int>{k_open, k_close, k_write, k_seek, k_progress, k_option}));
  EXPECT_EQ(option_faults, std::vector<std::string>{});
}

}  // namespace
