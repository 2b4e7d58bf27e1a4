// The job record: one per output, from KVXDLbegin_write to KVXDLend_write.
// It lives in a zero-filled movable block, so it must be valid when all its
// bytes are zero: plain fields only, no constructors, nothing owning.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/xdl_host.h"
#include "job/precise_quant_table.h"
#include "job/stage_form.h"

// The encoder's form of one Huffman table: code and code length by symbol.
struct HUFFENC {
  const uint8_t* bits;     // the BITS list it was derived from (17 bytes)
  const uint8_t* huffval;  // the HUFFVAL list
  uint16_t code[256];      // right-aligned code of each symbol
  uint8_t size[256];       // code length in bits, 0 for a symbol without a code
};

struct JPGSTATE;

// A palette's Y, Cb and Cr worked out once per job, laid out for the fast
// converters (intake/color_simd.h).
struct PALETTELOOKUPS {
  uint8_t by_byte[3][2048];  // Y, Cb, Cr of each source byte's pixels, left to right
  uint32_t samples[256];     // Y | Cb << 8 | Cr << 16 of each palette entry
  uint64_t pairs[256];       // 4-bit: the packed samples of a source byte's two pixels, left one low
};

// What the stages run with besides the listed fields: the form of each stage
// and the tables its fast forms read.
struct JOBSTAGES {
  StageForm form;  // the form the job runs in
  Arithmetic arithmetic;
  // Chroma by row pairs, for colour jobs on the fast strip walks: the chroma
  // of each row waits in the first two rows of plane_cb and plane_cr only,
  // and each pair of rows is subsampled into strip_cb and strip_cr by this
  // procedure, in the job's arithmetic and form, as soon as its second row is
  // in (intake/strip_simd.h, intake/strip_precise_simd.h). The other fourteen
  // rows of each chroma plane are never touched: on a wide image they are
  // most of the pages a job would fault in fresh. Null: whole planes.
  void (*downsample_waiting)(JPGSTATE* job, int32_t pair, bool upper_alone);
  // Scan line -> planes, and the strip in the planes -> the scan, in the
  // chosen form (same arguments and results as convert_row and encode_strip).
  void (*convert_row)(const JPGSTATE* job, const uint8_t* source, uint8_t* y_out, uint8_t* cb_out,
                      uint8_t* cr_out);
  int (*encode_strip)(JPGSTATE* job);
  // The end of the entropy-coded data: the last byte as the arithmetic pads it.
  void (*final_flush)(JPGSTATE* job);
  // The fast quantisers' tables, one per quantisation table, of the job's
  // arithmetic. Classic (coding/quantize_simd.h): each at the first 16-byte
  // boundary of its row, as the SSE2 forms read them as memory operands and
  // the record is only 8-byte aligned. Precise: read with unaligned loads.
  union {
    int16_t quant_mul[2][136];
    PreciseQuantTable precise_quant[2];
  };
  PALETTELOOKUPS palette;
};

struct JPGSTATE {
  char file_name[260];     // copy of the output name, for the record
  uint32_t io_handle;      // what the host's open returned
  XDLFILEPROCS* io_procs;  // the host's table, not a copy
  int32_t width;
  int32_t height;
  uint8_t* out_buf;        // entropy-coded bytes waiting for the host
  uint32_t out_len;        // index of the byte being filled
  uint32_t out_size;       // capacity of out_buf
  int32_t mcus_per_row;
  uint8_t* plane_y;        // converted rows of the current strip
  uint8_t* plane_cb;       // null in a greyscale job
  uint8_t* plane_cr;
  int32_t dc_pred[3];      // Y, Cb, Cr
  int32_t rows_in_strip;
  uint8_t* strip_y;        // MCU-aligned luminance strip
  uint8_t* strip_cb;       // subsampled chrominance strips
  uint8_t* strip_cr;
  int32_t bit_pos;         // free bits left in the byte being filled, 1..8
  HUFFENC huff_dc[2];      // luminance, chrominance
  HUFFENC huff_ac[2];
  uint8_t qtable[2][64];   // scaled, in zigzag order
  int32_t block[64];       // workspace of the block path
  RGBQUAD palette[256];
  int32_t palette_size;    // 1 << biBitCount
  uint16_t components;     // 1 or 3
  uint16_t strip_height;   // 8 or 16: rows per strip, also the MCU width
  int32_t rows_left;       // image rows still to come; rows past the height are dropped

  // Chosen and derived when the job begins (plugin/stage_setup.cpp), before
  // any row is taken: the stage procedures are null only in a record that
  // never began.
  JOBSTAGES stages;
};

#if defined(XDL_WIN32_X86)
static_assert(sizeof(HUFFENC) == 776);
static_assert(offsetof(JPGSTATE, io_handle) == 260 && offsetof(JPGSTATE, io_procs) == 264 &&
              offsetof(JPGSTATE, width) == 268 && offsetof(JPGSTATE, height) == 272 &&
              offsetof(JPGSTATE, out_buf) == 276 && offsetof(JPGSTATE, out_len) == 280 &&
              offsetof(JPGSTATE, out_size) == 284 && offsetof(JPGSTATE, mcus_per_row) == 288 &&
              offsetof(JPGSTATE, plane_y) == 292 && offsetof(JPGSTATE, dc_pred) == 304 &&
              offsetof(JPGSTATE, rows_in_strip) == 316 && offsetof(JPGSTATE, strip_y) == 320 &&
              offsetof(JPGSTATE, bit_pos) == 332 && offsetof(JPGSTATE, huff_dc) == 336 &&
              offsetof(JPGSTATE, huff_ac) == 1888 && offsetof(JPGSTATE, qtable) == 3440 &&
              offsetof(JPGSTATE, block) == 3568 && offsetof(JPGSTATE, palette) == 3824 &&
              offsetof(JPGSTATE, palette_size) == 4848 && offsetof(JPGSTATE, components) == 4852 &&
              offsetof(JPGSTATE, strip_height) == 4854 && offsetof(JPGSTATE, rows_left) == 4856);
// The record is one of a job's five blocks: what the stages keep in it is
// counted here, so that it cannot grow unnoticed.
static_assert(sizeof(JPGSTATE) == 14872);
#endif
