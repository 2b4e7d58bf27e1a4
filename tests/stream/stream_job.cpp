/*
 * Drives one job through the exported begin, write and end procedures and collects what the
 * recording output saw. Both public functions share one runner and differ in whether rows are
 * sent.
 */
#include "tests/stream/stream_job.h"

namespace stream_test {
namespace {

Stream run(const testhost::TestBitmap& bitmap, const std::optional<std::string>& quality,
           bool with_rows) {
  testhost::register_host();
  testhost::RecordingOutput output;
  testhost::OptionBlock options;
  // An absent quality leaves the key out altogether, which is different from passing an empty
  // text.
  if (quality) options.values["LOSSY_QUALITY"] = *quality;
  const std::vector<uint8_t> info = bitmap.info();
  int32_t out_word = 0;
  XDLJOB job = KVXDLbegin_write(&output, testhost::recording_procs(), "stream.jpg",
                                reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options,
                                &out_word);
  Stream stream;
  // A refused job yields an empty stream with file size 0.
  if (job == nullptr) return stream;
  if (with_rows) {
    XDLPROGRESS progress{};
    KVXDLwrite_block(job, static_cast<uint32_t>(bitmap.height), bitmap.stride(),
                     bitmap.pixels.data(), &progress);
  }
  XDLENDINFO end{};
  KVXDLend_write(job, &end);
  // Copied only after the end call, because the trailer is written there.
  stream.bytes = output.bytes;
  stream.write_sizes = output.write_sizes;
  stream.file_size = end.file_size;
  return stream;
}

}  // namespace

Stream header_and_trailer(const testhost::TestBitmap& bitmap, const std::optional<std::string>& quality) {
  return run(bitmap, quality, false);
}

Stream whole_job(const testhost::TestBitmap& bitmap, const std::string& quality) {
  return run(bitmap, quality, true);
}

}  // namespace stream_test
