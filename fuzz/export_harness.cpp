// The exports fuzzer's body: a BITMAPINFOHEADER, palette and rows made of arbitrary bytes,
// driven through the plug-in's exported procedures as a host would, with
// every promise of the plug-in checked:
// - it refuses at begin exactly what it cannot encode (error 5, nothing opened);
// - the host calls come in their order, with the handle the host gave;
// - nothing is written into the header, the palette, the rows or around them;
// - the stream decodes with libjpeg-turbo without a warning, to the bitmap's
//   size and components, with luma and chroma errors the stream's tables allow;
// - the same bitmap in another block split, with a wider stride, with rows
//   past its height, cancelled and resumed, and on the other forms of the
//   stages (SSE2 or the plain reference) gives the same bytes;
// - no global memory is left behind, also when an allocation fails.
//
// Input: 40 header bytes, 5 setting bytes (see Settings), then palette and
// pixel bytes, used over and over as far as they are needed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/export_host.h"
#include "fuzz/harnesses.h"
#include "fuzz/jpeg_check.h"
#include "host/options.h"
#include "include/xdl_host.h"
#include "job/process_state.h"
#include "platform/fault_control.h"
#include "platform/win_services.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The plug-in looks this up in the program's module (see fuzz/CMakeLists.txt).
extern "C" __attribute__((visibility("default"))) int32_t XDL_CALL TavXOptBlkGet(void* block, const char* key,
                                                                                 char* text) {
  return kvhost::answer_option(block, key, text);
}

namespace kvfuzz {
namespace {

// Sizes are cut so that each input stays quick: the width to max_width
// unless the input asks for its full width (a 65535-pixel row still gets
// coded, as a whole strip of 16 rows), then the height to keep within
// max_pixels.
constexpr uint32_t max_width = 256;
constexpr uint32_t max_pixels = 1u << 12;
constexpr size_t guard_size = 64;
constexpr uint8_t guard_byte = 0xA5;

struct Settings {
  uint8_t quality;  // LOSSY_QUALITY - 20 .. 235, or a text that is no number
  uint8_t split;    // rows per block of the first job and of the second
  uint8_t flags;
  uint8_t amount;   // stride padding, extra rows, cancel call, failing allocation
  uint8_t size;     // 0xFF: the full width
  bool odd_quality_text() const { return (flags & 0x01) != 0; }
  bool second_on_reference() const { return (flags & 0x02) != 0; }
  bool wider_stride() const { return (flags & 0x04) != 0; }
  bool rows_past_height() const { return (flags & 0x08) != 0; }
  bool cancel_and_resume() const { return (flags & 0x10) != 0; }
  bool failing_allocation() const { return (flags & 0xE0) == 0xE0; }
  bool full_width() const { return size == 0xFF; }
};

struct Filler {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() {
    if (size == 0) return 0;
    const uint8_t byte = data[at];
    at = (at + 1) % size;
    return byte;
  }
};

bool encodable(const BITMAPINFOHEADER& h) {
  const uint16_t bits = h.biBitCount;
  return (bits == 1 || bits == 4 || bits == 8 || bits == 24) && h.biWidth >= 1 && h.biWidth <= 65535 &&
         h.biHeight >= 1 && h.biHeight <= 65535;
}

uint32_t palette_entries(uint16_t bits) { return bits <= 8 ? 1u << bits : 0u; }

// The host's rows with a guard area on each side and junk in each row's
// padding, kept as they were handed over to see that nothing writes them.
class HostRows {
 public:
  HostRows(const std::vector<uint8_t>& pixels, uint32_t row_bytes, uint32_t rows, uint32_t stride, uint8_t junk)
      : stride_(stride), rows_(rows) {
    bytes_.assign(guard_size * 2 + size_t(stride) * rows, guard_byte);
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* line = bytes_.data() + guard_size + size_t(r) * stride;
      std::memcpy(line, pixels.data() + size_t(r) * row_bytes, row_bytes);
      std::memset(line + row_bytes, junk, stride - row_bytes);
    }
    original_ = bytes_;
  }
  // Bottom-up like a DIB: memory row 0 is the image's bottom row.
  const uint8_t* lowest_of(uint32_t top, uint32_t count) const {
    return bytes_.data() + guard_size + size_t(rows_ - top - count) * stride_;
  }
  void check_guards() const {
    if (std::memcmp(bytes_.data(), original_.data(), guard_size) != 0 ||
        std::memcmp(bytes_.data() + bytes_.size() - guard_size, original_.data() + bytes_.size() - guard_size,
                    guard_size) != 0) {
      fail("a write outside the rows handed over");
    }
  }
  void check_unchanged() const {
    if (bytes_ != original_) fail("the host's rows were written to");
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> original_;
  uint32_t stride_;
  uint32_t rows_;
};

struct Bitmap {
  std::vector<uint8_t> info;    // header and palette, exactly as long as they are
  std::vector<uint8_t> pixels;  // rows of row_bytes, bottom row first
  uint32_t width = 0, height = 0, row_bytes = 0;
  uint16_t bits = 0;
};

struct JobPlan {
  uint32_t block = 1;        // rows per call
  uint32_t stride = 0;       // as handed over; at least the row size
  uint32_t extra_rows = 0;   // past the height, in the last block
  int cancel_at = 0;         // progress call that cancels, 0 for none
  StageForm highest = StageForm::avx2;  // the best form the job may take
};

// One job through the exports; aborts on any broken promise.
std::vector<uint8_t> run_job(const Bitmap& bitmap, const JobPlan& plan, kvhost::OptionBlock& options) {
  const std::vector<uint8_t> info = bitmap.info;
  FuzzOutput output;
  int32_t out_word = 0;
  error_codes().clear();
  const uint64_t blocks_before = kvp_memory().live_blocks;
  // Each job chooses its stages' forms when it begins, under the process's limit.
  const StageForm limit = stage_form_limit();
  limit_stage_forms(plan.highest);
  XDLJOB job = KVXDLbegin_write(&output, fuzz_procs(), "fuzz.jpg",
                                reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options, &out_word);
  limit_stage_forms(limit);
  if (info != bitmap.info) fail("the header or palette was written to");
  if (out_word != XDL_OUT_WORD) fail("out_word is " + std::to_string(out_word));
  if (job == nullptr) fail("a bitmap it can encode was refused");
  if (!error_codes().empty()) fail("an error was reported for a job that began");

  // Rows past the height repeat the bottom row: their content must not
  // matter. Memory row 0 is the bottom row, so they go below the image.
  const uint32_t total_rows = bitmap.height + plan.extra_rows;
  std::vector<uint8_t> bottom_up(size_t(total_rows) * bitmap.row_bytes);
  for (uint32_t r = 0; r < plan.extra_rows; ++r) {
    std::memcpy(bottom_up.data() + size_t(r) * bitmap.row_bytes, bitmap.pixels.data(), bitmap.row_bytes);
  }
  std::memcpy(bottom_up.data() + size_t(plan.extra_rows) * bitmap.row_bytes, bitmap.pixels.data(),
              bitmap.pixels.size());
  const HostRows rows(bottom_up, bitmap.row_bytes, total_rows, plan.stride, uint8_t(plan.stride * 131));

  ProgressHost progress_host;
  progress_host.cancel_at = plan.cancel_at;
  const auto interval = static_cast<int32_t>(plan.stride * (1 + plan.block % 5) - 1);
  XDLPROGRESS progress = progress_host.record(static_cast<int32_t>(plan.stride * bitmap.height), interval);
  uint32_t top = 0;
  while (top < total_rows) {
    const uint32_t count = std::min(plan.block, total_rows - top);
    const int32_t result = KVXDLwrite_block(job, count, static_cast<int32_t>(plan.stride),
                                            rows.lowest_of(top, count), &progress);
    rows.check_guards();
    if (progress.reserved0 != 0x5A5A5A5A || progress.reserved3 != 0x3C3C3C3C ||
        progress.user_value != reinterpret_cast<uintptr_t>(&progress_host)) {
      fail("the progress record's reserved fields or user value changed");
    }
    if (result == XDL_BLOCK_CANCELLED) {
      if (!progress_host.cancelled || progress_host.calls != plan.cancel_at) fail("cancelled unasked");
      // The refused row is the last one counted; the host goes on from it.
      const uint32_t counted = static_cast<uint32_t>(progress.bytes_reported) / plan.stride;
      if (counted < top + 1 || counted > top + count) fail("the refused row is not in the cancelled block");
      top = counted - 1;
      continue;
    }
    if (result != XDL_BLOCK_OK) fail("a block was refused: " + std::to_string(result));
    top += count;
  }
  rows.check_unchanged();

  XDLENDINFO end{};
  end.reserved[0] = 0x11111111;
  end.reserved[1] = 0x22222222;
  end.reserved[2] = 0x33333333;
  if (KVXDLend_write(job, &end) != 1) fail("end did not return 1");
  if (end.reserved[0] != 0x11111111 || end.reserved[1] != 0x22222222 || end.reserved[2] != 0x33333333) {
    fail("the end record's reserved fields changed");
  }
  if (end.file_size != output.bytes.size()) fail("the file size reported is not the length written");
  check_call_order(output, true);
  if (!error_codes().empty()) fail("an error was reported during the job");
  if (kvp_memory().live_blocks != blocks_before) fail("global memory left behind by a job");
  return output.bytes;
}

// A refused bitmap: error 5, out_word 96, no output opened.
void check_refusal(const std::vector<uint8_t>& info, kvhost::OptionBlock& options) {
  FuzzOutput output;
  int32_t out_word = 0;
  error_codes().clear();
  XDLJOB job = KVXDLbegin_write(&output, fuzz_procs(), "fuzz.jpg",
                                reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options, &out_word);
  if (job != nullptr) fail("a bitmap it cannot encode was accepted");
  if (out_word != XDL_OUT_WORD) fail("out_word is " + std::to_string(out_word) + " after a refusal");
  if (error_codes() != std::vector<int32_t>{XDL_ERR_BAD_BITMAP}) fail("a refusal without error 5");
  check_call_order(output, false);
  if (!output.calls.empty()) fail("the output was opened for a bitmap it refuses");
}

// The nth allocation of a begin fails: nothing begun or everything, no leak.
void check_failing_allocation(const Bitmap& bitmap, int n, kvhost::OptionBlock& options) {
  FuzzOutput output;
  int32_t out_word = 0;
  error_codes().clear();
  const uint64_t blocks_before = kvp_memory().live_blocks;
  kvp_fail_nth_allocation(n);
  XDLJOB job = KVXDLbegin_write(&output, fuzz_procs(), "fuzz.jpg",
                                reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.info.data()), &options, &out_word);
  kvp_fail_nth_allocation(0);
  if (job != nullptr) {
    XDLENDINFO end{};
    KVXDLend_write(job, &end);
    check_call_order(output, true);
  } else {
    check_call_order(output, false);
    if (output.calls.empty()) fail("a failed allocation before the output was opened");
  }
  if (kvp_memory().live_blocks != blocks_before) fail("global memory left behind by a failed begin");
}

Expected expected_of(const Bitmap& bitmap) {
  Expected e;
  e.width = bitmap.width;
  e.height = bitmap.height;
  const uint32_t entries = palette_entries(bitmap.bits);
  const uint8_t* palette = bitmap.info.data() + 40;  // blue, green, red, reserved
  bool grey = bitmap.bits != 24;
  for (uint32_t i = 0; i < entries; ++i) {
    grey = grey && palette[4 * i] == palette[4 * i + 1] && palette[4 * i + 2] == palette[4 * i + 1];
  }
  e.components = grey ? 1 : 3;
  if (bitmap.width > decoder_max_side) return e;  // no pixels are compared
  e.luma.resize(size_t(bitmap.width) * bitmap.height);
  const uint32_t chroma_width = (bitmap.width + 1) / 2;
  const size_t chroma_samples = size_t(chroma_width) * ((bitmap.height + 1) / 2);
  std::vector<double> cb(grey ? 0 : chroma_samples), cr(cb.size());
  std::vector<int> covered(cb.size());
  for (uint32_t y = 0; y < bitmap.height; ++y) {
    const uint8_t* row = bitmap.pixels.data() + size_t(bitmap.height - 1 - y) * bitmap.row_bytes;
    for (uint32_t x = 0; x < bitmap.width; ++x) {
      const uint8_t* bgr;
      if (bitmap.bits == 24) {
        bgr = row + 3 * x;
      } else {
        const uint32_t bit = x * bitmap.bits;
        const uint32_t index = (row[bit / 8] >> (8 - bitmap.bits - bit % 8)) & ((1u << bitmap.bits) - 1);
        bgr = palette + 4 * index;
      }
      const double b = bgr[0], g = bgr[1], r = bgr[2];
      e.luma[size_t(y) * bitmap.width + x] = 0.299 * r + 0.587 * g + 0.114 * b;
      if (grey) continue;
      const size_t at = size_t(y / 2) * chroma_width + x / 2;
      cb[at] += -0.168736 * r - 0.331264 * g + 0.5 * b + 128;
      cr[at] += 0.5 * r - 0.418688 * g - 0.081312 * b + 128;
      ++covered[at];
    }
  }
  for (size_t i = 0; i < cb.size(); ++i) {
    cb[i] /= covered[i];
    cr[i] /= covered[i];
  }
  e.cb = std::move(cb);
  e.cr = std::move(cr);
  return e;
}

}  // namespace

void attach_plugin() {
  if (!DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr)) fail("the plug-in did not attach");
  XDLINFO info{};
  info.error_proc = recording_error_proc();
  info.host_module = GetModuleHandleA(nullptr);
  KVXDLget_ext(&info);
}

void run_export_input(const uint8_t* data, size_t size) {
  constexpr size_t fixed = 40 + sizeof(Settings);
  if (size < fixed) return;
  BITMAPINFOHEADER header;
  std::memcpy(&header, data, sizeof header);
  Settings settings;
  std::memcpy(&settings, data + 40, sizeof settings);
  Filler filler{data + fixed, size - fixed};

  kvhost::OptionBlock options;
  // Quality anywhere from -20 to 235: the plug-in limits it itself.
  (void)options.set(kvhost::quality_key, settings.odd_quality_text() ? "  7x" : std::to_string(int(settings.quality) - 20));

  if (!encodable(header)) {
    // Whatever the bits say, up to a full palette's worth of bytes follow.
    std::vector<uint8_t> info(40 + 256 * 4);
    std::memcpy(info.data(), &header, 40);
    check_refusal(info, options);
    return;
  }

  Bitmap bitmap;
  bitmap.bits = header.biBitCount;
  bitmap.width = uint32_t(header.biWidth);
  if (!settings.full_width()) bitmap.width = 1 + (bitmap.width - 1) % max_width;
  header.biWidth = int32_t(bitmap.width);
  bitmap.height = 1 + (uint32_t(header.biHeight) - 1) % std::max(1u, max_pixels / bitmap.width);
  header.biHeight = int32_t(bitmap.height);
  bitmap.row_bytes = ((uint32_t(bitmap.bits) * bitmap.width + 31) / 32) * 4;
  bitmap.info.resize(40 + 4 * palette_entries(bitmap.bits));
  std::memcpy(bitmap.info.data(), &header, 40);
  for (size_t i = 40; i < bitmap.info.size(); ++i) bitmap.info[i] = filler.next();
  bitmap.pixels.resize(size_t(bitmap.row_bytes) * bitmap.height);
  for (auto& byte : bitmap.pixels) byte = filler.next();

  if (settings.failing_allocation()) {
    check_failing_allocation(bitmap, 1 + settings.amount % 6, options);
    return;
  }

  JobPlan first;
  first.block = 1 + settings.split % 16;
  first.stride = bitmap.row_bytes;
  first.highest = stage_form_limit();  // what KVJF_SIMD or the processor allows
  const std::vector<uint8_t> stream = run_job(bitmap, first, options);
  check_stream(stream, expected_of(bitmap));

  // A full-width strip is a million pixels: coded once, it has shown what
  // width can show; the second job's variations do not depend on it.
  if (settings.full_width()) return;

  JobPlan second;
  second.block = 1 + (settings.split >> 4) * 3;
  second.stride = bitmap.row_bytes + (settings.wider_stride() ? 4 * (1 + settings.amount % 8) : 0);
  second.extra_rows = settings.rows_past_height() ? 1 + settings.amount % 17 : 0;
  second.cancel_at = settings.cancel_and_resume() ? 1 + settings.amount % 9 : 0;
  second.highest = settings.second_on_reference() ? StageForm::reference : StageForm::sse2;
  if (run_job(bitmap, second, options) != stream) {
    fail("another split, stride, extra rows, cancel or form of the stages changed the bytes");
  }
}

}  // namespace kvfuzz
