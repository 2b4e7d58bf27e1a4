/* The contract as a host built with MSVC sees it: that compiler names the
 * 32-bit target _M_IX86, not __i386__, and the exports must be __stdcall
 * there too (the record layouts are then asserted as well). mingw's own
 * windows.h needs GCC's name, so it comes first. */
#include <windows.h>
#undef __i386__
#define _M_IX86 600
#include "xdl_host.h"

typedef int32_t(__stdcall* stdcall_end_write)(XDLJOB, XDLENDINFO*);
static KVXDLENDWRITEPROC declared;

int main(void) {
  /* An incompatible pointer (a cdecl procedure type) fails with -Werror. */
  stdcall_end_write as_stdcall = declared;
  return as_stdcall == 0 ? 0 : 1;
}
