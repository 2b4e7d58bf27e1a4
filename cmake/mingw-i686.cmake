# 32-bit Windows with Debian's mingw-w64 i686 cross compiler.
#
# The posix flavour of the compiler: its C++ runtime has std::thread and
# std::mutex (the win32 flavour of GCC 12 has neither). Its threads library is
# linked statically like the rest of the runtime, so the products import
# nothing but system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The code generation and link flags of the target (SSE2 doubles, a static
# runtime) are set in the top-level CMakeLists.txt, for any 32-bit Windows
# toolchain.
