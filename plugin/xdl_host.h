// The contract between the host imaging toolkit and the JPEG writer plug-in:
// the records both sides exchange, the host procedures the plug-in calls and
// the procedures the plug-in exports. A host needs this header and nothing
// else of the plug-in.
//
// On the 32-bit Windows target every field is 32 bits wide and the offsets are
// fixed (asserted below). On 64-bit builds the address fields are as wide as a
// pointer and the rest follows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_services.h"

// Exported procedures and the host's option getter, error and progress
// procedures: the called procedure removes the arguments.
#if defined(_WIN32) && defined(__i386__)
#define XDL_CALL __stdcall
#define XDL_CDECL __cdecl
#else
#define XDL_CALL
#define XDL_CDECL
#endif

#if defined(_WIN32)
#define XDL_EXPORT
#else
#define XDL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// The plug-in's error codes, handed to the host's error procedure.
enum : int32_t {
  XDL_ERR_OPEN = 1,         // the output cannot be opened
  XDL_ERR_HEADER_SHORT = 2, // the first header write came up short
  XDL_ERR_NO_MEMORY = 4,    // a working buffer cannot be allocated
  XDL_ERR_BAD_BITMAP = 5,   // the bitmap cannot be encoded (depth or size)
};

// Results of KVXDLwrite_block.
enum : int32_t {
  XDL_BLOCK_OK = 1,
  XDL_BLOCK_CANCELLED = 215,
};

inline constexpr uint32_t XDL_CAPABILITIES = 0xF8;
inline constexpr int32_t XDL_OUT_WORD = 96;

using XDLJOB = HGLOBAL;

using XDLERRORPROC = int32_t(XDL_CALL*)(HINSTANCE instance, int32_t code, const char* module_name,
                                        const char* output_name);
using XDLOPTGETPROC = int32_t(XDL_CALL*)(void* option_block, const char* key, char* text);
using XDLPROGRESSPROC = int32_t(XDL_CALL*)(int32_t zero, int32_t percent, uintptr_t user_value);

// The host's output procedures (cdecl). The handle is the host's own value.
using XDLOPENPROC = int32_t(XDL_CDECL*)(void* target, uint32_t mode, uint32_t* handle);
using XDLCLOSEPROC = int32_t(XDL_CDECL*)(uint32_t handle);
using XDLSPAREPROC = int32_t(XDL_CDECL*)();
using XDLWRITEPROC = int32_t(XDL_CDECL*)(uint32_t handle, const void* bytes, uint32_t count);
using XDLSEEKPROC = int32_t(XDL_CDECL*)(uint32_t handle, int32_t offset, int32_t origin);

struct XDLINFO {
  uint32_t capabilities;    // set by the plug-in
  XDLERRORPROC error_proc;  // the host's, or null
  HMODULE host_module;      // the library exporting TavXOptBlkGet, or null
};

struct XDLFILEPROCS {
  XDLOPENPROC open;  // 1 when open and the handle stored
  XDLCLOSEPROC close;
  XDLSPAREPROC spare;  // never called
  XDLWRITEPROC write;  // returns the number of bytes written
  XDLSEEKPROC seek;    // returns the position after the move
};

struct XDLPROGRESS {
  int32_t reserved0;
  int32_t bytes_reported;   // running total reported so far
  int32_t bytes_total;      // total for the image, divisor of the percentage
  int32_t reserved3;
  int32_t report_interval;  // report once bytes_pending exceeds it
  int32_t bytes_pending;    // bytes accepted since the last report
  uintptr_t user_value;     // handed back to progress_proc unchanged
  XDLPROGRESSPROC progress_proc;  // or null
};

struct XDLENDINFO {
  uint32_t reserved[3];  // not touched by the plug-in
  uint32_t file_size;    // length of the finished output
};

// Exported procedures, by ordinal on Windows.
XDL_EXPORT const char* XDL_CALL KVXDLget_ext(XDLINFO* info);                        // 1
XDL_EXPORT XDLJOB XDL_CALL KVXDLbegin_write(void* target, XDLFILEPROCS* file_procs,  // 2
                                            const char* output_name,
                                            const BITMAPINFOHEADER* bitmap_info,
                                            void* option_block, int32_t* out_word);
XDL_EXPORT int32_t XDL_CALL KVXDLwrite_block(XDLJOB job, uint32_t row_count,  // 3
                                             int32_t stride, const uint8_t* rows,
                                             XDLPROGRESS* progress);
XDL_EXPORT int32_t XDL_CALL KVXDLend_write(XDLJOB job, XDLENDINFO* end_info);  // 4
XDL_EXPORT const char* XDL_CALL KVXDLget_ver();                                // 5
XDL_EXPORT void XDL_CALL WEP(int32_t ignored);                                 // 100

// The same procedures as types, for a host that finds them at run time.
using KVXDLGETEXTPROC = const char*(XDL_CALL*)(XDLINFO*);
using KVXDLBEGINWRITEPROC = XDLJOB(XDL_CALL*)(void*, XDLFILEPROCS*, const char*,
                                              const BITMAPINFOHEADER*, void*, int32_t*);
using KVXDLWRITEBLOCKPROC = int32_t(XDL_CALL*)(XDLJOB, uint32_t, int32_t, const uint8_t*,
                                               XDLPROGRESS*);
using KVXDLENDWRITEPROC = int32_t(XDL_CALL*)(XDLJOB, XDLENDINFO*);
using KVXDLGETVERPROC = const char*(XDL_CALL*)();
using WEPPROC = void(XDL_CALL*)(int32_t);

}  // extern "C"

inline constexpr int xdl_ordinal_get_ext = 1;
inline constexpr int xdl_ordinal_begin_write = 2;
inline constexpr int xdl_ordinal_write_block = 3;
inline constexpr int xdl_ordinal_end_write = 4;
inline constexpr int xdl_ordinal_get_ver = 5;
inline constexpr int xdl_ordinal_wep = 100;

#if defined(_WIN32) && defined(__i386__)
static_assert(offsetof(XDLINFO, capabilities) == 0 && offsetof(XDLINFO, error_proc) == 4 &&
              offsetof(XDLINFO, host_module) == 8 && sizeof(XDLINFO) == 12);
static_assert(offsetof(XDLFILEPROCS, open) == 0 && offsetof(XDLFILEPROCS, close) == 4 &&
              offsetof(XDLFILEPROCS, spare) == 8 && offsetof(XDLFILEPROCS, write) == 12 &&
              offsetof(XDLFILEPROCS, seek) == 16 && sizeof(XDLFILEPROCS) == 20);
static_assert(offsetof(XDLPROGRESS, bytes_reported) == 4 &&
              offsetof(XDLPROGRESS, bytes_total) == 8 &&
              offsetof(XDLPROGRESS, report_interval) == 16 &&
              offsetof(XDLPROGRESS, bytes_pending) == 20 &&
              offsetof(XDLPROGRESS, user_value) == 24 &&
              offsetof(XDLPROGRESS, progress_proc) == 28 && sizeof(XDLPROGRESS) == 32);
static_assert(offsetof(XDLENDINFO, file_size) == 12 && sizeof(XDLENDINFO) == 16);
#endif
