/* A minimal host of the KVJFWRIT plug-in, in C99 with nothing but xdl_host.h:
 * it loads the plug-in (by ordinal on Windows, by name elsewhere), registers
 * itself, and converts one uncompressed BMP file to JPEG, doing each thing the
 * header's list of host obligations asks for.
 *
 *   minimal_host PLUGIN IN.bmp OUT.jpg [QUALITY]
 *
 * The plug-in asks the host for its options through TavXOptBlkGet, which it
 * looks up by name in the module the host registers, here this program. So
 * the program must export it under its plain name:
 *   Linux:    cc -std=c99 minimal_host.c -ldl -Wl,--export-dynamic-symbol=TavXOptBlkGet
 *   Windows:  x86_64-w64-mingw32-gcc -std=c99 minimal_host.c minimal_host.def
 *             i686-w64-mingw32-gcc -std=c99 minimal_host.c minimal_host.def -Wl,--enable-stdcall-fixup
 *             cl minimal_host.c /link /DEF:minimal_host.def
 */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L /* dlopen under -std=c99 */
#include <dlfcn.h>
#endif

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xdl_host.h"

#if defined(_WIN32)
#define HOST_EXPORT /* minimal_host.def exports it, as MSVC would */
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

static const char* program = "minimal_host";

static void fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  fprintf(stderr, "%s: ", program);
  vfprintf(stderr, format, arguments);
  fputc('\n', stderr);
  va_end(arguments);
  exit(1);
}

/* ---- The plug-in's exports ---- */

typedef struct Plugin {
  KVXDLGETEXTPROC get_ext;
  KVXDLBEGINWRITEPROC begin_write;
  KVXDLWRITEBLOCKPROC write_block;
  KVXDLENDWRITEPROC end_write;
  KVXDLGETVERPROC get_ver;
  HMODULE host_module; /* this program, where the plug-in finds TavXOptBlkGet */
} Plugin;

/* An export's address into its procedure pointer: memcpy, since ISO C has no
 * cast from a data address to a procedure (POSIX's dlsym returns one). */
#define FIND(field, ordinal, name)                      \
  do {                                                  \
    void* address = find_export(module, ordinal, name); \
    memcpy(&plugin.field, &address, sizeof address);    \
  } while (0)

#if defined(_WIN32)
/* The plug-in exports by ordinal: the number goes where a name would. */
static void* find_export(HMODULE module, int ordinal, const char* name) {
  FARPROC procedure = GetProcAddress(module, (LPCSTR)(uintptr_t)ordinal);
  void* address;
  if (procedure == NULL) fail("the plug-in lacks export @%d (%s)", ordinal, name);
  memcpy(&address, &procedure, sizeof address);
  return address;
}

static Plugin load_plugin(const char* path) {
  Plugin plugin;
  HMODULE module = LoadLibraryA(path);
  if (module == NULL) fail("cannot load the plug-in %s (error %lu)", path, (unsigned long)GetLastError());
  FIND(get_ext, xdl_ordinal_get_ext, "KVXDLget_ext");
  FIND(begin_write, xdl_ordinal_begin_write, "KVXDLbegin_write");
  FIND(write_block, xdl_ordinal_write_block, "KVXDLwrite_block");
  FIND(end_write, xdl_ordinal_end_write, "KVXDLend_write");
  FIND(get_ver, xdl_ordinal_get_ver, "KVXDLget_ver");
  plugin.host_module = GetModuleHandleA(NULL);
  return plugin;
}
#else
static void* find_export(void* module, int ordinal, const char* name) {
  void* address = dlsym(module, name);
  if (address == NULL) fail("the plug-in lacks export %s (@%d on Windows)", name, ordinal);
  return address;
}

static Plugin load_plugin(const char* path) {
  Plugin plugin;
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) fail("cannot load the plug-in: %s", dlerror());
  FIND(get_ext, xdl_ordinal_get_ext, "KVXDLget_ext");
  FIND(begin_write, xdl_ordinal_begin_write, "KVXDLbegin_write");
  FIND(write_block, xdl_ordinal_write_block, "KVXDLwrite_block");
  FIND(end_write, xdl_ordinal_end_write, "KVXDLend_write");
  FIND(get_ver, xdl_ordinal_get_ver, "KVXDLget_ver");
  /* The plug-in's GetProcAddress is dlsym on the handle it is given. */
  plugin.host_module = dlopen(NULL, RTLD_NOW);
  return plugin;
}
#endif

/* ---- The host procedures the plug-in calls ---- */

/* The option block is ours to define; the plug-in only hands it back. */
typedef struct Options {
  const char* quality; /* LOSSY_QUALITY, or NULL for the plug-in's default */
} Options;

/* 0 and the value copied into text (at most 128 bytes) when the key is known. */
HOST_EXPORT int32_t XDL_CALL TavXOptBlkGet(void* option_block, const char* key, char* text) {
  const Options* options = (const Options*)option_block;
  if (options == NULL || key == NULL || text == NULL) return 1;
  if (strcmp(key, "LOSSY_QUALITY") != 0 || options->quality == NULL) return 1;
  strcpy(text, options->quality); /* checked to be short in main */
  return 0;
}

/* Going on is any value but 0; 0 would cancel the block (result 215). A
 * real host would return 0 when its user presses Cancel. */
static int32_t XDL_CALL report_progress(int32_t zero, int32_t percent, uintptr_t user_value) {
  int32_t* calls = (int32_t*)user_value;
  (void)zero;
  (void)percent;
  ++*calls;
  return 1;
}

static int32_t XDL_CALL report_error(HINSTANCE instance, int32_t code, const char* module_name,
                                     const char* output_name) {
  const char* what = code == XDL_ERR_OPEN           ? "cannot open the output"
                     : code == XDL_ERR_HEADER_SHORT ? "the header could not be written"
                     : code == XDL_ERR_NO_MEMORY    ? "out of memory"
                     : code == XDL_ERR_BAD_BITMAP   ? "cannot encode this bitmap (bit depth or size)"
                                                    : "unknown error";
  (void)instance;
  fprintf(stderr, "%s: %s: %s: %s (error %d)\n", program, module_name ? module_name : "plug-in",
          output_name ? output_name : "(no name)", what, (int)code);
  return 0;
}

/* One output file at a time, so the handle can be a constant. */
typedef struct Output {
  const char* path;
  FILE* file;
  int failed;
} Output;

static Output* open_output = NULL;

/* 1 means open, with *handle set; anything else is error 1 to the plug-in. */
static int32_t XDL_CDECL file_open(void* target, uint32_t mode, uint32_t* handle) {
  Output* output = (Output*)target;
  if (mode != 0x1000) return 0; /* OF_CREATE, the only mode the plug-in uses */
  output->file = fopen(output->path, "wb");
  if (output->file == NULL) return 0;
  open_output = output;
  *handle = 1;
  return 1;
}

static int32_t XDL_CDECL file_close(uint32_t handle) {
  (void)handle;
  if (open_output == NULL) return -1;
  if (fclose(open_output->file) != 0) open_output->failed = 1;
  open_output->file = NULL;
  open_output = NULL;
  return 0;
}

static int32_t XDL_CDECL file_spare(void) { return 0; }

/* The plug-in ignores what these return, so a failure is remembered here. */
static int32_t XDL_CDECL file_write(uint32_t handle, const void* bytes, uint32_t count) {
  size_t written;
  (void)handle;
  written = fwrite(bytes, 1, count, open_output->file);
  if (written != count) open_output->failed = 1;
  return (int32_t)written;
}

/* Called only as (handle, 0, 2): the result is the output's length. */
static int32_t XDL_CDECL file_seek(uint32_t handle, int32_t offset, int32_t origin) {
  (void)handle;
  if (fseek(open_output->file, offset, origin) != 0) {
    open_output->failed = 1;
    return -1;
  }
  return (int32_t)ftell(open_output->file);
}

/* ---- The input ---- */

typedef struct Bitmap {
  unsigned char* info; /* BITMAPINFOHEADER and a full palette, as the plug-in reads them */
  const unsigned char* rows; /* bottom-up, as stored */
  int32_t stride;
  uint32_t height;
  unsigned char* file;
} Bitmap;

static uint32_t le32(const unsigned char* at) {
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static unsigned char* read_whole(const char* path, long* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes;
  if (file == NULL) fail("cannot open %s", path);
  if (fseek(file, 0, SEEK_END) != 0 || (*size = ftell(file)) < 0 || fseek(file, 0, SEEK_SET) != 0) {
    fail("cannot read %s", path);
  }
  bytes = (unsigned char*)malloc((size_t)*size + 1);
  if (bytes == NULL) fail("%s: out of memory", path);
  if (fread(bytes, 1, (size_t)*size, file) != (size_t)*size) fail("cannot read %s", path);
  fclose(file);
  return bytes;
}

/* A bottom-up, uncompressed BMP of 1, 4, 8 or 24 bits with a 40-byte header:
 * what the plug-in takes as it is. Other kinds are for a real host to convert. */
static Bitmap read_bmp(const char* path) {
  Bitmap bitmap;
  long size;
  BITMAPINFOHEADER header;
  uint32_t offset, colours, stored_colours;
  const size_t header_end = 14 + sizeof header;

  bitmap.file = read_whole(path, &size);
  if ((size_t)size < header_end || bitmap.file[0] != 'B' || bitmap.file[1] != 'M') {
    fail("%s is not a BMP file", path);
  }
  memcpy(&header, bitmap.file + 14, sizeof header);
  if (header.biSize != sizeof header) fail("%s: only the 40-byte BMP header is read here", path);
  if (header.biCompression != 0 || header.biHeight <= 0 ||
      (header.biBitCount != 1 && header.biBitCount != 4 && header.biBitCount != 8 && header.biBitCount != 24)) {
    fail("%s: only bottom-up, uncompressed 1, 4, 8 or 24-bit bitmaps are read here", path);
  }
  if (header.biWidth <= 0 || header.biWidth > 65535 || header.biHeight > 65535) fail("%s: bad size", path);

  bitmap.height = (uint32_t)header.biHeight;
  bitmap.stride = (int32_t)((((uint32_t)header.biWidth * header.biBitCount + 31) / 32) * 4);
  offset = le32(bitmap.file + 10);
  if (offset < header_end || (uint64_t)offset + (uint64_t)bitmap.stride * bitmap.height > (uint64_t)size) {
    fail("%s is truncated", path);
  }
  bitmap.rows = bitmap.file + offset;

  /* The palette follows the header; the plug-in indexes a full one, so a
   * shorter palette is padded with black. */
  colours = header.biBitCount == 24 ? 0 : 1u << header.biBitCount;
  stored_colours = header.biClrUsed != 0 && header.biClrUsed < colours ? header.biClrUsed : colours;
  if (header_end + 4 * (size_t)stored_colours > offset) fail("%s: the palette overlaps the pixels", path);
  /* No density means 72 dpi, as xdlhost takes it. */
  if (header.biXPelsPerMeter <= 0) header.biXPelsPerMeter = 2835;
  if (header.biYPelsPerMeter <= 0) header.biYPelsPerMeter = 2835;
  header.biClrUsed = colours;
  bitmap.info = (unsigned char*)calloc(1, sizeof header + 4 * (size_t)colours);
  if (bitmap.info == NULL) fail("out of memory");
  memcpy(bitmap.info, &header, sizeof header);
  memcpy(bitmap.info + sizeof header, bitmap.file + header_end, 4 * (size_t)stored_colours);
  return bitmap;
}

/* ---- One conversion ---- */

int main(int argc, char** argv) {
  Plugin plugin;
  XDLINFO info;
  XDLFILEPROCS procs = {file_open, file_close, file_spare, file_write, file_seek};
  XDLPROGRESS progress;
  XDLENDINFO end;
  Options options;
  Output output;
  Bitmap bitmap;
  XDLJOB job;
  int32_t out_word = 0, result = XDL_BLOCK_OK, progress_calls = 0;
  uint32_t top;
  const uint32_t rows_per_block = 16;

  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: %s PLUGIN IN.bmp OUT.jpg [QUALITY]\n", program);
    return 2;
  }
  options.quality = argc == 5 ? argv[4] : NULL;
  if (options.quality != NULL && (strlen(options.quality) > 3 || atoi(options.quality) < 1 ||
                                  atoi(options.quality) > 100)) {
    fail("the quality is a number from 1 to 100, not '%s'", options.quality);
  }

  plugin = load_plugin(argv[1]);
  memset(&info, 0, sizeof info);
  info.error_proc = report_error;
  info.host_module = plugin.host_module;
  /* First of all, before any job: registers the error procedure and finds
   * the option getter. */
  printf("plug-in %s: %s, version %s\n", argv[1], plugin.get_ext(&info), plugin.get_ver());

  bitmap = read_bmp(argv[2]);
  output.path = argv[3];
  output.file = NULL;
  output.failed = 0;
  job = plugin.begin_write(&output, &procs, argv[3], (const BITMAPINFOHEADER*)(void*)bitmap.info, &options,
                           &out_word);
  if (job == NULL) fail("%s: the plug-in could not begin the job", argv[3]);

  /* Progress counts stride bytes per row: a report about every tenth. */
  memset(&progress, 0, sizeof progress);
  progress.bytes_total = bitmap.stride * (int32_t)bitmap.height;
  progress.report_interval = progress.bytes_total / 10;
  progress.user_value = (uintptr_t)&progress_calls;
  progress.progress_proc = report_progress;
  /* Blocks from the top of the image down. In a bottom-up bitmap the top
   * row is stored last; each block starts at its lowest line in memory, and
   * the plug-in takes the block's highest line as its top row. */
  for (top = 0; top < bitmap.height && result == XDL_BLOCK_OK; top += rows_per_block) {
    const uint32_t count = bitmap.height - top < rows_per_block ? bitmap.height - top : rows_per_block;
    const unsigned char* lowest = bitmap.rows + (size_t)bitmap.stride * (bitmap.height - top - count);
    result = plugin.write_block(job, count, bitmap.stride, lowest, &progress);
  }

  memset(&end, 0, sizeof end);
  plugin.end_write(job, &end); /* always, a cancelled job too: it closes the output */
  if (result != XDL_BLOCK_OK) fail("%s: the plug-in refused the rows (result %d)", argv[3], (int)result);
  if (output.failed) fail("%s: writing failed", argv[3]);
  printf("wrote %s: %lu bytes, %d progress reports\n", argv[3], (unsigned long)end.file_size, (int)progress_calls);
  free(bitmap.info);
  free(bitmap.file);
  return 0;
}
