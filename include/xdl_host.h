/* The contract between the host imaging toolkit and the JPEG writer plug-in:
 * the records both sides exchange, the host procedures the plug-in calls and
 * the procedures the plug-in exports. A host needs this header and nothing
 * else of the plug-in; it compiles as C99 and as C++.
 *
 * On the 32-bit Windows target every field is 32 bits wide and the offsets are
 * fixed (asserted below). On 64-bit builds the address fields are as wide as a
 * pointer and the rest follows. */
#ifndef XDL_HOST_H
#define XDL_HOST_H

#include <stddef.h>
#include <stdint.h>

/* The 32-bit Windows target, as GCC, clang and mingw (__i386__) and MSVC
 * (_M_IX86) name it. */
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define XDL_WIN32_X86 1
#endif

#if defined(_WIN32)

/* The lean windows.h without min and max, unless the includer has its own
 * wishes; what is defined here is undefined again, so a later include of
 * shellapi.h or the like works as usual. A host that wants all of windows.h,
 * or its min and max macros, includes it before this header. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#define XDL_UNDEFINE_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#define XDL_UNDEFINE_NOMINMAX
#endif
#include <windows.h>
#ifdef XDL_UNDEFINE_LEAN_AND_MEAN
#undef WIN32_LEAN_AND_MEAN
#undef XDL_UNDEFINE_LEAN_AND_MEAN
#endif
#ifdef XDL_UNDEFINE_NOMINMAX
#undef NOMINMAX
#undef XDL_UNDEFINE_NOMINMAX
#endif

#elif !defined(XDL_WINDOWS_TYPES)
#define XDL_WINDOWS_TYPES

/* Elsewhere, the few Windows types the contract is written in, with their
 * Windows sizes and layouts. A host that has them from another header
 * defines XDL_WINDOWS_TYPES before including this one. */
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG; /* 32 bits, as on Windows, whatever the width of long */
typedef unsigned int UINT;
typedef void* HGLOBAL;
typedef void* HINSTANCE;
typedef void* HMODULE;

#pragma pack(push, 2)
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;
#pragma pack(pop)

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

#endif

/* Exported procedures and the host's option getter, error and progress
 * procedures: the called procedure removes the arguments. */
#if defined(XDL_WIN32_X86)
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

/* A check at compile time, in C99 (an array of negative size), C11 and C++. */
#if defined(__cplusplus)
#define XDL_STATIC_ASSERT(condition, name) static_assert(condition, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define XDL_STATIC_ASSERT(condition, name) _Static_assert(condition, #name)
#else
#define XDL_STATIC_ASSERT(condition, name) typedef char xdl_assert_##name[(condition) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in's error codes, handed to the host's error procedure. */
enum {
  XDL_ERR_OPEN = 1,         /* the output cannot be opened */
  XDL_ERR_HEADER_SHORT = 2, /* the first header write came up short */
  XDL_ERR_NO_MEMORY = 4,    /* a working buffer cannot be allocated */
  XDL_ERR_BAD_BITMAP = 5    /* the bitmap cannot be encoded (depth or size) */
};

/* Results of KVXDLwrite_block. */
enum {
  XDL_BLOCK_OK = 1,
  XDL_BLOCK_CANCELLED = 215
};

#define XDL_CAPABILITIES 0xF8u
enum { XDL_OUT_WORD = 96 };

/* The ordinal of each export on Windows. */
enum {
  xdl_ordinal_get_ext = 1,
  xdl_ordinal_begin_write = 2,
  xdl_ordinal_write_block = 3,
  xdl_ordinal_end_write = 4,
  xdl_ordinal_get_ver = 5,
  xdl_ordinal_wep = 100
};

typedef HGLOBAL XDLJOB;

typedef int32_t(XDL_CALL* XDLERRORPROC)(HINSTANCE instance, int32_t code, const char* module_name,
                                        const char* output_name);
/* The option getter, exported as TavXOptBlkGet by the host module given to
 * KVXDLget_ext: called once per KVXDLbegin_write with the key
 * "LOSSY_QUALITY"; it returns 0 when it found the key and then stores its
 * value as zero-terminated text of at most 128 bytes in `text`. Without a
 * getter, or when it finds nothing, the quality is 75.
 *
 * The text is a decimal number (leading white space and a sign allowed,
 * read up to the first character that is not a digit), optionally followed
 * by white space and the word "precise" in any case, e.g. "90 precise", and
 * nothing else but white space. With the word, the job codes in the precise
 * arithmetic: the standard accurate integer path (rounded colour conversion
 * with luma 0..255, rounded chroma averaging, the DCT with fraction bits,
 * edges repeated), whose entropy-coded data equals libjpeg-turbo's at the
 * same quality (islow DCT, 4:2:0, standard tables). Every other text,
 * whatever follows its number, codes in the classic arithmetic, byte for
 * byte as before. This plug-in
 * hands each begin a buffer of its own, so begins on different threads do not
 * see each other's text; other plug-ins of the kind share one buffer, so a
 * host that may load them does not let begins overlap. */
typedef int32_t(XDL_CALL* XDLOPTGETPROC)(void* option_block, const char* key, char* text);
typedef int32_t(XDL_CALL* XDLPROGRESSPROC)(int32_t zero, int32_t percent, uintptr_t user_value);

/* The host's output procedures (cdecl). The handle is the host's own value. */
typedef int32_t(XDL_CDECL* XDLOPENPROC)(void* target, uint32_t mode, uint32_t* handle);
typedef int32_t(XDL_CDECL* XDLCLOSEPROC)(uint32_t handle);
typedef int32_t(XDL_CDECL* XDLSPAREPROC)(void);
typedef int32_t(XDL_CDECL* XDLWRITEPROC)(uint32_t handle, const void* bytes, uint32_t count);
typedef int32_t(XDL_CDECL* XDLSEEKPROC)(uint32_t handle, int32_t offset, int32_t origin);

typedef struct XDLINFO {
  uint32_t capabilities;   /* set by the plug-in */
  XDLERRORPROC error_proc; /* the host's, or null */
  HMODULE host_module;     /* the library exporting TavXOptBlkGet, or null */
} XDLINFO;

typedef struct XDLFILEPROCS {
  XDLOPENPROC open; /* 1 when open and the handle stored */
  XDLCLOSEPROC close;
  XDLSPAREPROC spare; /* never called */
  XDLWRITEPROC write; /* returns the number of bytes written */
  XDLSEEKPROC seek;   /* returns the position after the move */
} XDLFILEPROCS;

typedef struct XDLPROGRESS {
  int32_t reserved0;
  int32_t bytes_reported;        /* running total reported so far */
  int32_t bytes_total;           /* total for the image, divisor of the percentage */
  int32_t reserved3;
  int32_t report_interval;       /* report once bytes_pending exceeds it */
  int32_t bytes_pending;         /* bytes accepted since the last report */
  uintptr_t user_value;          /* handed back to progress_proc unchanged */
  XDLPROGRESSPROC progress_proc; /* or null */
} XDLPROGRESS;

typedef struct XDLENDINFO {
  uint32_t reserved[3]; /* not touched by the plug-in */
  uint32_t file_size;   /* length of the finished output */
} XDLENDINFO;

/* Exported procedures, by ordinal on Windows. */
XDL_EXPORT const char* XDL_CALL KVXDLget_ext(XDLINFO* info); /* 1 */
XDL_EXPORT XDLJOB XDL_CALL KVXDLbegin_write(void* target, XDLFILEPROCS* file_procs, /* 2 */
                                            const char* output_name,
                                            const BITMAPINFOHEADER* bitmap_info,
                                            void* option_block, int32_t* out_word);
XDL_EXPORT int32_t XDL_CALL KVXDLwrite_block(XDLJOB job, uint32_t row_count, /* 3 */
                                             int32_t stride, const uint8_t* rows,
                                             XDLPROGRESS* progress);
XDL_EXPORT int32_t XDL_CALL KVXDLend_write(XDLJOB job, XDLENDINFO* end_info); /* 4 */
XDL_EXPORT const char* XDL_CALL KVXDLget_ver(void);                           /* 5 */
XDL_EXPORT void XDL_CALL WEP(int32_t ignored);                                /* 100 */

/* The same procedures as types, for a host that finds them at run time. */
typedef const char*(XDL_CALL* KVXDLGETEXTPROC)(XDLINFO*);
typedef XDLJOB(XDL_CALL* KVXDLBEGINWRITEPROC)(void*, XDLFILEPROCS*, const char*,
                                              const BITMAPINFOHEADER*, void*, int32_t*);
typedef int32_t(XDL_CALL* KVXDLWRITEBLOCKPROC)(XDLJOB, uint32_t, int32_t, const uint8_t*,
                                               XDLPROGRESS*);
typedef int32_t(XDL_CALL* KVXDLENDWRITEPROC)(XDLJOB, XDLENDINFO*);
typedef const char*(XDL_CALL* KVXDLGETVERPROC)(void);
typedef void(XDL_CALL* WEPPROC)(int32_t);

#ifdef __cplusplus
} /* extern "C" */
#endif

XDL_STATIC_ASSERT(sizeof(BITMAPINFOHEADER) == 40, bitmap_info_header_is_40_bytes);
XDL_STATIC_ASSERT(sizeof(RGBQUAD) == 4, rgbquad_is_4_bytes);

#if defined(XDL_WIN32_X86)
XDL_STATIC_ASSERT(offsetof(XDLINFO, capabilities) == 0 && offsetof(XDLINFO, error_proc) == 4 &&
                      offsetof(XDLINFO, host_module) == 8 && sizeof(XDLINFO) == 12,
                  xdlinfo_layout);
XDL_STATIC_ASSERT(offsetof(XDLFILEPROCS, open) == 0 && offsetof(XDLFILEPROCS, close) == 4 &&
                      offsetof(XDLFILEPROCS, spare) == 8 && offsetof(XDLFILEPROCS, write) == 12 &&
                      offsetof(XDLFILEPROCS, seek) == 16 && sizeof(XDLFILEPROCS) == 20,
                  xdlfileprocs_layout);
XDL_STATIC_ASSERT(offsetof(XDLPROGRESS, bytes_reported) == 4 && offsetof(XDLPROGRESS, bytes_total) == 8 &&
                      offsetof(XDLPROGRESS, report_interval) == 16 &&
                      offsetof(XDLPROGRESS, bytes_pending) == 20 && offsetof(XDLPROGRESS, user_value) == 24 &&
                      offsetof(XDLPROGRESS, progress_proc) == 28 && sizeof(XDLPROGRESS) == 32,
                  xdlprogress_layout);
XDL_STATIC_ASSERT(offsetof(XDLENDINFO, file_size) == 12 && sizeof(XDLENDINFO) == 16, xdlendinfo_layout);
#endif

#endif /* XDL_HOST_H */
