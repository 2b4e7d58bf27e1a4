// libFuzzer: a BITMAPINFOHEADER, palette and rows made of arbitrary bytes,
// driven through the plug-in's exported procedures as a host would. Whatever
// the header says, the plug-in must either refuse it at begin or take the
// rows; a bitmap it accepts and that gets all its rows must come out as a
// JPEG that libjpeg-turbo decodes to the same size.
//
// Input: 40 header bytes, one byte of settings (quality, block size), then
// palette and row bytes, used over and over as far as they are needed.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t

#include "host/options.h"
#include "include/xdl_host.h"
#include "platform/win_services.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The plug-in looks this up in the program's module (see fuzz/CMakeLists.txt).
extern "C" __attribute__((visibility("default"))) int32_t XDL_CALL TavXOptBlkGet(void* block, const char* key,
                                                                                 char* text) {
  return kvhost::answer_option(block, key, text);
}

namespace {

// Rows the harness hands over at most: enough for several strips, and not
// more than a few hundred KiB of them, so that wide bitmaps stay quick.
constexpr uint32_t max_rows = 48;
constexpr uint32_t max_row_bytes = 256 * 1024;

std::vector<uint8_t> output;

int32_t XDL_CDECL open_output(void*, uint32_t, uint32_t* handle) {
  output.clear();
  *handle = 1;
  return 1;
}
int32_t XDL_CDECL close_output(uint32_t) { return 0; }
int32_t XDL_CDECL spare() { return 0; }
int32_t XDL_CDECL write_output(uint32_t, const void* bytes, uint32_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  output.insert(output.end(), p, p + count);
  return static_cast<int32_t>(count);
}
int32_t XDL_CDECL seek_output(uint32_t, int32_t, int32_t) { return static_cast<int32_t>(output.size()); }
XDLFILEPROCS procs = {open_output, close_output, spare, write_output, seek_output};

int32_t XDL_CALL ignore_error(HINSTANCE, int32_t, const char*, const char*) { return 0; }

// Bytes from the input, cycled.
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

struct DecodeFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void on_jpeg_error(j_common_ptr info) { std::longjmp(reinterpret_cast<DecodeFailure*>(info->err)->jump, 1); }

// Width and height libjpeg-turbo reads from the stream; false if it cannot.
bool decoded_size(const std::vector<uint8_t>& jpeg, JDIMENSION& width, JDIMENSION& height) {
  jpeg_decompress_struct info{};
  DecodeFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_jpeg_error;
  failure.manager.emit_message = [](j_common_ptr, int) {};
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  std::vector<JSAMPLE> row(size_t(info.output_width) * size_t(info.output_components));
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
  }
  width = info.output_width;
  height = info.output_height;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr)) std::abort();
  XDLINFO info{};
  info.error_proc = ignore_error;
  info.host_module = GetModuleHandleA(nullptr);
  KVXDLget_ext(&info);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 41) return 0;
  BITMAPINFOHEADER header;
  std::memcpy(&header, data, sizeof header);
  const uint8_t settings = data[40];
  Filler filler{data + 41, size - 41};

  std::vector<uint8_t> info(40 + 256 * 4);
  std::memcpy(info.data(), &header, 40);
  for (size_t i = 40; i < info.size(); ++i) info[i] = filler.next();

  kvhost::OptionBlock options;
  // Quality anywhere from -20 to 235: the plug-in limits it itself.
  (void)options.set(kvhost::quality_key, std::to_string(int(settings & 0x7F) * 2 - 20));
  if ((settings & 0x80) != 0) (void)options.set(kvhost::quality_key, "  7x");

  int32_t out_word = 0;
  XDLJOB job = KVXDLbegin_write(nullptr, &procs, "fuzz.jpg", reinterpret_cast<const BITMAPINFOHEADER*>(info.data()),
                                &options, &out_word);
  if (job == nullptr) return 0;

  // Accepted: 1, 4, 8 or 24 bits and sides of 1..65535 (nothing else may pass).
  const uint16_t bits = header.biBitCount;
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || header.biWidth < 1 || header.biWidth > 65535 ||
      header.biHeight < 1 || header.biHeight > 65535) {
    std::abort();
  }
  const uint32_t stride = ((uint32_t(bits) * uint32_t(header.biWidth) + 31) / 32) * 4;
  const uint32_t rows =
      std::min({uint32_t(header.biHeight), max_rows, std::max(1u, max_row_bytes / stride)});
  std::vector<uint8_t> pixels(size_t(stride) * rows);
  for (auto& byte : pixels) byte = filler.next();

  XDLPROGRESS progress{};
  progress.bytes_total = static_cast<int32_t>(stride * rows);
  const uint32_t block = 1 + (settings % 13);
  // Top block first; the last line in memory is a block's top row.
  for (uint32_t top = 0; top < rows; top += block) {
    const uint32_t count = std::min(block, rows - top);
    const uint8_t* bottom = pixels.data() + size_t(rows - top - count) * stride;
    if (KVXDLwrite_block(job, count, static_cast<int32_t>(stride), bottom, &progress) != XDL_BLOCK_OK) std::abort();
  }
  XDLENDINFO end{};
  KVXDLend_write(job, &end);
  if (end.file_size != output.size()) std::abort();

  if (rows == uint32_t(header.biHeight)) {
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    if (!decoded_size(output, width, height)) std::abort();
    if (width != uint32_t(header.biWidth) || height != rows) std::abort();
  }
  return 0;
}
