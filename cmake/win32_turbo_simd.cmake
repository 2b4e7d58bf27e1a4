# The benchmark's 32-bit Windows peer: libjpeg-turbo from Debian's source
# package (the tree scripts/fetch-win32-sources.sh unpacks for the Win32
# image libraries) built again, this time with its SIMD code (nasm), as a
# Windows host that picked libjpeg-turbo would have it. Static, into its own
# prefix, so that the xdlhost build's libjpeg (without SIMD) stays as it is.
# Provides kvjf_w32_turbo_simd.
include(ExternalProject)

find_program(KVJF_NASM nasm)
if(NOT KVJF_NASM)
  message(WARNING "nasm not found: the Win32 libjpeg-turbo with SIMD and kvjf_time_pair.exe are not built "
                  "(scripts/install-deps.sh)")
  return()
endif()

set(turbo_simd_sources ${PROJECT_BINARY_DIR}/third-party-sources)
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-win32-sources.sh ${turbo_simd_sources}
                RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
  message(FATAL_ERROR "The libjpeg-turbo source package could not be fetched (see above)")
endif()

set(turbo_simd_prefix ${PROJECT_BINARY_DIR}/third-party-simd)
# Its own release flags (-O3 -DNDEBUG), SSE2 doubles as in the rest of the
# Win32 build; REQUIRE_SIMD makes a build without the SIMD code fail instead
# of timing the plain C code.
ExternalProject_Add(kvjf_w32_turbo_simd_build
  SOURCE_DIR ${turbo_simd_sources}/libjpeg-turbo
  BINARY_DIR ${PROJECT_BINARY_DIR}/third-party-build/libjpeg-turbo-simd
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
             "-DCMAKE_C_FLAGS=-msse2 -mfpmath=sse" -DCMAKE_INSTALL_PREFIX=${turbo_simd_prefix}
             -DCMAKE_INSTALL_LIBDIR=${turbo_simd_prefix}/lib -DCMAKE_ASM_NASM_COMPILER=${KVJF_NASM}
             -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=OFF
             -DBUILD=debian
  BUILD_BYPRODUCTS ${turbo_simd_prefix}/lib/libjpeg.a)
file(MAKE_DIRECTORY ${turbo_simd_prefix}/include)
add_library(kvjf_w32_turbo_simd STATIC IMPORTED)
set_target_properties(kvjf_w32_turbo_simd PROPERTIES IMPORTED_LOCATION ${turbo_simd_prefix}/lib/libjpeg.a
                      INTERFACE_INCLUDE_DIRECTORIES ${turbo_simd_prefix}/include)
add_dependencies(kvjf_w32_turbo_simd kvjf_w32_turbo_simd_build)
