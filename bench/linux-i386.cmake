# 32-bit Linux (i386) with the native compiler's -m32 and Debian's i386
# libraries (gcc-multilib, libjpeg62-turbo-dev:i386): the benchmark's timing
# programs for the 32-bit peer, and our code at 32 bits for valgrind.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
# Not position-independent, as the Win32 DLL is not: valgrind is to count the
# same code (the shared libraries among the programs still get -fPIC).
set(KVJF_PIC OFF CACHE BOOL "Build position-independent code")
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -fno-pie")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -fno-pie")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Only the i386 libraries: never the x86-64 ones beside them.
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
# Symbols with source lines for valgrind's per-stage counts; the code is the same.
set(CMAKE_C_FLAGS_RELEASE_INIT "-g")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-g")
