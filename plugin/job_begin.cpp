// KVXDLbegin_write: opens the output, writes the header and sets up a job.
#include <cstring>

#include "coding/huffman.h"
#include "job/jpgstate.h"
#include "job/process_state.h"
#include "job/report_error.h"
#include "job/strip_pitch.h"
#include "platform/win_services.h"
#include "plugin/job_memory.h"
#include "plugin/options.h"
#include "plugin/stage_setup.h"
#include "stream/header.h"
#include "stream/tables.h"

namespace {

constexpr int32_t max_dimension = 65535;  // the frame header holds 16 bits

// Depths of 16 and 32 bits are refused, and so are top-down bitmaps, whose biHeight is negative.
// Later size arithmetic relies on these bounds: the widest 24-bit strip is 196608 * 16 bytes, far
// below the 32-bit limit.
bool encodable(const BITMAPINFOHEADER* info) {
  const WORD depth = info->biBitCount;
  const bool depth_ok = depth == 1 || depth == 4 || depth == 8 || depth == 24;
  return depth_ok && info->biWidth >= 1 && info->biWidth <= max_dimension &&
         info->biHeight >= 1 && info->biHeight <= max_dimension;
}

const RGBQUAD* input_palette(const BITMAPINFOHEADER* info) {
  // The palette follows the 40-byte header at once, whatever biSize says.
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + 40);
}

// One component only when every palette entry has equal red, green and blue. The whole palette is
// tested, whether or not a pixel uses the entry, so one coloured entry makes the job a
// three-component one. 24-bit images get three without a look at their pixels.
uint16_t choose_components(const BITMAPINFOHEADER* info, int32_t palette_size) {
  if (info->biBitCount > 8) return 3;
  const RGBQUAD* palette = input_palette(info);
  for (int32_t i = 0; i < palette_size; ++i) {
    if (palette[i].rgbRed != palette[i].rgbGreen || palette[i].rgbBlue != palette[i].rgbGreen) {
      return 3;
    }
  }
  return 1;
}

void copy_name(char (&destination)[260], const char* name) {
  // A longer name is cut to the 259 characters the record holds.
  const size_t length = name == nullptr ? 0 : strnlen(name, sizeof destination - 1);
  // With a null or empty name the copy is skipped, so memcpy never sees a null source, and the
  // record gets an empty string.
  if (length != 0) std::memcpy(destination, name, length);
  destination[length] = '\0';
}

// Index 0 is luma, 1 chroma. Both pairs are filled for grey jobs too, because set_up_stages
// compares both with the fast coder's tables before it picks a fast strip coder.
void derive_huffman_tables(JPGSTATE* job) {
  derive_huffman(dc_luma_bits, dc_luma_huffval, &job->huff_dc[0]);
  derive_huffman(dc_chroma_bits, dc_chroma_huffval, &job->huff_dc[1]);
  derive_huffman(ac_luma_bits, ac_luma_huffval, &job->huff_ac[0]);
  derive_huffman(ac_chroma_bits, ac_chroma_huffval, &job->huff_ac[1]);
}

// The image's size and palette, the strip geometry and the coding state
// of a job before its first row.
void record_image(JPGSTATE* job, const BITMAPINFOHEADER* info, int32_t palette_size) {
  const auto width = static_cast<uint32_t>(info->biWidth);
  // One 8-row block for grey; 16 rows for colour, whose chroma strips hold 8 rows. The same number
  // serves as the MCU width below.
  const uint32_t strip_height = job->components == 1 ? 8u : 16u;
  job->width = info->biWidth;
  job->height = info->biHeight;
  job->strip_height = static_cast<uint16_t>(strip_height);
  job->out_len = 0;
  // Source row bytes rounded up to a multiple of four, times the strip's rows: 100 pixels at 24
  // bits give 2431 / 32 = 75 words, 300 bytes, and 4800 for 16 rows.
  job->out_size = ((info->biBitCount * width + 31u) / 32u) * 4u * strip_height;
  // Rounded up, so a partly filled MCU at the right edge counts: width 100 in colour gives 115 /
  // 16 = 7.
  job->mcus_per_row = static_cast<int32_t>((width + strip_height - 1) / strip_height);

  job->rows_in_strip = 0;
  job->dc_pred[0] = job->dc_pred[1] = job->dc_pred[2] = 0;
  // Eight free bits: the byte being filled is still empty.
  job->bit_pos = 8;
  job->palette_size = palette_size;
  job->rows_left = info->biHeight;
  // A 24-bit job arrives here with 16777216 entries and has no palette to copy.
  if (palette_size >= 1 && palette_size <= 256) {
    std::memcpy(job->palette, input_palette(info), sizeof(RGBQUAD) * static_cast<size_t>(palette_size));
  }
}

// The working buffers of a recorded job, in order. False at the first
// failure.
bool allocate_working_buffers(JPGSTATE* job) {
  // A failure leaves the earlier buffers in place for the caller to release.
  job->out_buf = allocate_buffer(job->out_size);
  if (job->out_buf == nullptr) return false;

  const uint32_t plane_bytes = static_cast<uint32_t>(job->width) * job->strip_height;
  // One block holds all three planes; plane_cb and plane_cr point into it and must not be released
  // themselves.
  job->plane_y = allocate_buffer(plane_bytes * job->components);
  if (job->plane_y == nullptr) return false;
  if (job->components == 3) {
    job->plane_cb = job->plane_y + plane_bytes;
    job->plane_cr = job->plane_cb + plane_bytes;
  }

  job->strip_y = allocate_buffer(static_cast<uint32_t>(luma_strip_pitch(job)) * job->strip_height);
  if (job->strip_y == nullptr) return false;
  const auto chroma_bytes = static_cast<uint32_t>(chroma_strip_pitch(job)) * 8u;
  // Cb and Cr share this block as well, so releasing strip_cb frees both.
  job->strip_cb = allocate_buffer(2 * chroma_bytes);
  if (job->strip_cb == nullptr) return false;
  job->strip_cr = job->strip_cb + chroma_bytes;
  return true;
}

}  // namespace

extern "C" XDLJOB XDL_CALL KVXDLbegin_write(void* target, XDLFILEPROCS* file_procs,
                                            const char* output_name,
                                            const BITMAPINFOHEADER* bitmap_info,
                                            void* option_block, int32_t* out_word) {
  // A bitmap the encoder cannot represent is refused before anything is opened.
  if (!encodable(bitmap_info)) {
    report_error(XDL_ERR_BAD_BITMAP, output_name);
    *out_word = XDL_OUT_WORD;
    return nullptr;
  }
  // 2, 16 or 256 entries; 24 bits give 16777216, which later tests take to mean no palette. The
  // caller must supply the full count after the header.
  const int32_t palette_size = int32_t{1} << bitmap_info->biBitCount;

  uint32_t handle = 0;
  if (file_procs->open(target, OF_CREATE, &handle) != 1) {
    report_error(XDL_ERR_OPEN, output_name);
    *out_word = XDL_OUT_WORD;
    return nullptr;
  }

  const QualityOption option = read_quality(option_block);

  // The zero fill matters: a buffer pointer not yet allocated is null, which lets
  // release_job_buffers run after a partial failure.
  HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(JPGSTATE));
  auto* job = record == nullptr ? nullptr : static_cast<JPGSTATE*>(GlobalLock(record));
  if (job == nullptr) {
    if (record != nullptr) GlobalFree(record);
    file_procs->close(handle);
    *out_word = XDL_OUT_WORD;
    return nullptr;
  }

  job->io_procs = file_procs;
  job->io_handle = handle;
  copy_name(job->file_name, output_name);
  // Must precede record_image, which takes the strip height from it.
  job->components = choose_components(bitmap_info, palette_size);

  write_header(job, bitmap_info, option.quality, output_name);
  record_image(job, bitmap_info, palette_size);
  derive_huffman_tables(job);
  const Arithmetic arithmetic = option.precise ? Arithmetic::precise : Arithmetic::classic;
  // Follows record_image and derive_huffman_tables because it reads the palette and the code
  // tables they store.
  set_up_stages(job, choose_stage_form(stage_form_limit()), arithmetic);

  if (!allocate_working_buffers(job)) {
    file_procs->close(job->io_handle);
    // The buffers go before the unlock, as job may be used only while the record is locked.
    release_job_buffers(job);
    GlobalUnlock(record);
    GlobalFree(record);
    report_error(XDL_ERR_NO_MEMORY, output_name);
    return nullptr;
  }

  // The record is movable, so job is invalid from here on; later calls lock the returned handle
  // again. The working buffers keep their own locks.
  GlobalUnlock(record);
  *out_word = XDL_OUT_WORD;
  return record;
}
