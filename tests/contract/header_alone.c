/* The host contract compiled on its own, as a host written in C (or C++)
 * uses it: every record, procedure type and constant once. */
#include "xdl_host.h"

static XDLINFO info;
static XDLFILEPROCS procs;
static XDLPROGRESS progress;
static XDLENDINFO end;
static BITMAPINFOHEADER header;
static RGBQUAD palette[2];
static KVXDLGETEXTPROC get_ext;
static KVXDLBEGINWRITEPROC begin_write;
static KVXDLWRITEBLOCKPROC write_block;
static KVXDLENDWRITEPROC end_write;
static KVXDLGETVERPROC get_ver;
static WEPPROC wep;
static XDLJOB job;

static int32_t XDL_CDECL count_only(uint32_t handle, const void* bytes, uint32_t count) {
  (void)handle;
  (void)bytes;
  return (int32_t)count;
}

int main(void) {
  /* Each constant as an int32_t on its own: C++20 frowns on sums of different enumerations. */
  const int32_t constants[] = {XDL_OUT_WORD,        XDL_ERR_OPEN,         XDL_ERR_HEADER_SHORT, XDL_ERR_NO_MEMORY,
                               XDL_ERR_BAD_BITMAP,  XDL_BLOCK_OK,         XDL_BLOCK_CANCELLED,  xdl_ordinal_get_ext,
                               xdl_ordinal_begin_write, xdl_ordinal_write_block, xdl_ordinal_end_write,
                               xdl_ordinal_get_ver, xdl_ordinal_wep};
  int32_t sum = 0;
  size_t i;
  for (i = 0; i < sizeof constants / sizeof constants[0]; ++i) sum += constants[i];
  procs.write = count_only;
  info.capabilities = XDL_CAPABILITIES;
  header.biSize = sizeof header;
  return get_ext == 0 && begin_write == 0 && write_block == 0 && end_write == 0 && get_ver == 0 && wep == 0 &&
                 job == 0 && end.file_size == 0 && progress.progress_proc == 0 && palette[1].rgbRed == 0 &&
                 info.error_proc == 0 && procs.write(0, &header, 1) == 1 && sum == 439
             ? 0
             : 1;
}
