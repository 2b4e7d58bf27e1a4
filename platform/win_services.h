// The Windows services the plug-in and the host rely on. On Windows this is
// <windows.h> itself; elsewhere our own stand-in (libkvplatform) supplies the
// same names with the same meaning, so the rest of the code compiles unchanged.
// The types the host contract is written in (BITMAPINFOHEADER, RGBQUAD, the
// handles) are defined once, in include/xdl_host.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/xdl_host.h"

#if defined(_WIN32)

#define KVP_EXPORT

#else  // the native stand-in; the types the host contract shares come from its header

#define KVP_EXPORT __attribute__((visibility("default")))

using SIZE_T = size_t;
using LPVOID = void*;
using LPCSTR = const char*;
using FARPROC = void (*)();

#define TRUE 1
#define FALSE 0
#define WINAPI
#define APIENTRY

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;
inline constexpr UINT OF_CREATE = 0x1000;

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;

extern "C" {
// Global memory: movable blocks addressed through a handle, pinned while locked.
KVP_EXPORT HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
KVP_EXPORT LPVOID GlobalLock(HGLOBAL block);
KVP_EXPORT BOOL GlobalUnlock(HGLOBAL block);
KVP_EXPORT HGLOBAL GlobalHandle(const void* address);
KVP_EXPORT HGLOBAL GlobalFree(HGLOBAL block);  // null on success, as on Windows

// Thread-local storage indexes.
KVP_EXPORT DWORD TlsAlloc();
KVP_EXPORT BOOL TlsSetValue(DWORD index, LPVOID value);
KVP_EXPORT LPVOID TlsGetValue(DWORD index);
KVP_EXPORT BOOL TlsFree(DWORD index);

// Modules: a module handle is a dlopen handle. LoadLibraryA fails when the
// library's DllMain refused the process attach, as the Windows loader does.
KVP_EXPORT HMODULE LoadLibraryA(LPCSTR path);
KVP_EXPORT BOOL FreeLibrary(HMODULE module);
KVP_EXPORT HMODULE GetModuleHandleA(LPCSTR name);  // null: the main program
KVP_EXPORT FARPROC GetProcAddress(HMODULE module, LPCSTR name);
}

#endif

// GetProcAddress with the result as the procedure type the caller expects.
// The detour through void (*)() is the one cast between procedure types that
// the compilers accept without a warning.
template <class Procedure>
Procedure find_procedure(HMODULE module, LPCSTR name) {
  using Plain = void (*)();
  return reinterpret_cast<Procedure>(reinterpret_cast<Plain>(GetProcAddress(module, name)));
}
