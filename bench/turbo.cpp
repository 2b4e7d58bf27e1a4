// libjpeg-turbo at the settings our plug-in uses, writing into the same kind
// of memory sink.
#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "bench/encoders.h"

namespace bench {
namespace {

// mgr must stay the first member: the library holds only its address, and the callbacks cast that
// back to Destination.
struct Destination {
  jpeg_destination_mgr mgr;
  Sink* sink;
};

constexpr size_t chunk = 1 << 16;

// Offers the library all the room after length, at least 64 KiB. It also serves after a resize,
// which may move the storage and leave the old pointers dangling.
void init_destination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  if (d->sink->bytes.size() < d->sink->length + chunk) d->sink->bytes.resize(d->sink->length + chunk);
  d->mgr.next_output_byte = d->sink->bytes.data() + d->sink->length;
  d->mgr.free_in_buffer = d->sink->bytes.size() - d->sink->length;
}

// The library ignores its own pointer and free count at this call, so the full size becomes the
// length: a full 64 MiB buffer grows to 128 MiB, with 64 free. TRUE lets compression go on; FALSE
// would suspend it.
boolean empty_output_buffer(j_compress_ptr cinfo) {
  // The whole remaining buffer was handed out and filled: grow it.
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->sink->length = d->sink->bytes.size();
  d->sink->bytes.resize(d->sink->bytes.size() * 2);
  init_destination(cinfo);
  return TRUE;
}

// Runs from jpeg_finish_compress; until then length leaves out the bytes written since the last
// refill.
void term_destination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->sink->length = static_cast<size_t>(d->mgr.next_output_byte - d->sink->bytes.data());
}

}  // namespace

EncodeResult encode_turbo(const BenchImage& image, int quality, Sink& sink, bool count_memory) {
  sink.reset();
  if (count_memory) heap_counter_start();
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // Set before jpeg_create_compress, which may already report errors through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);

  Destination dest{};
  dest.mgr.init_destination = init_destination;
  dest.mgr.empty_output_buffer = empty_output_buffer;
  dest.mgr.term_destination = term_destination;
  dest.sink = &sink;
  cinfo.dest = &dest.mgr;

  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = image.turbo_grey ? 1 : 3;
  cinfo.in_color_space = image.turbo_grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  // Needs in_color_space set, and overwrites the settings below, so they must follow it.
  jpeg_set_defaults(&cinfo);  // YCbCr 4:2:0 for colour, one component for grey
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = FALSE;
  cinfo.restart_interval = 0;
  cinfo.restart_in_rows = 0;

  jpeg_start_compress(&cinfo, TRUE);
  auto rows = const_cast<JSAMPARRAY>(image.turbo_rows.data());
  // A call may take fewer rows than offered; next_scanline counts those taken, so the next call
  // resumes there.
  while (cinfo.next_scanline < cinfo.image_height) {
    jpeg_write_scanlines(&cinfo, rows + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  EncodeResult result{sink.length, 0};
  if (count_memory) result.peak_bytes = heap_counter_stop();
  return result;
}

}  // namespace bench
