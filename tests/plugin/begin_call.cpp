/*
 * Makes one KVXDLbegin_write call with recorded host parts, keeps the job it returns so that end()
 * closes it once, and supplies bitmap headers and the header writes to expect.
 */
#include "tests/plugin/begin_call.h"

namespace plugin_test {

XDLJOB BeginCall::begin(const std::vector<uint8_t>& info) {
  job = KVXDLbegin_write(&output, testhost::recording_procs(), name.c_str(),
                         reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options, &out_word);
  return job;
}

void BeginCall::end() {
  if (job == nullptr) return;
  XDLENDINFO end_info{};
  KVXDLend_write(job, &end_info);
  job = nullptr;
}

std::vector<uint8_t> bitmap_info(int32_t width, int32_t height, uint16_t bits, std::vector<RGBQUAD> palette) {
  testhost::TestBitmap b;
  b.width = width;
  b.height = height;
  b.bits = bits;
  b.palette = std::move(palette);
  if (b.palette.empty() && bits <= 8) b.palette = testhost::grey_palette(bits);
  return b.info();
}

std::vector<std::string> grey_header_writes() {
  // The sizes add up to 328 bytes, the whole greyscale header.
  return {"write 33", "write 69", "write 21", "write 12", "write 21", "write 162", "write 10"};
}

}  // namespace plugin_test
