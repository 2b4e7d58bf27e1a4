# The image libraries of the Win32 xdlhost, built with the cross compiler
# from Debian's source packages (scripts/fetch-win32-sources.sh puts them in
# the build tree): libpng and giflib compiled here file by file, libjpeg-turbo
# libtiff and libwebp with their own CMake builds; zlib is Debian's
# libz-mingw-w64-dev.
# All static, so that xdlhost.exe still imports nothing but system DLLs.
# Provides PNG::PNG, GIF::GIF, JPEG::JPEG, TIFF::TIFF and WebP::WebP with the
# *_FOUND variables, as find_package does natively, and lcms2
# (kvjf_lcms2_target).
include(ExternalProject)

set(kvjf_w32_sources ${PROJECT_BINARY_DIR}/third-party-sources)
set(kvjf_w32_prefix ${PROJECT_BINARY_DIR}/third-party)
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-win32-sources.sh ${kvjf_w32_sources}
                RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
  message(FATAL_ERROR "The sources of the Win32 image libraries could not be fetched (see above)")
endif()

set(zlib_static /usr/i686-w64-mingw32/lib/libz.a)
if(NOT EXISTS ${zlib_static})
  message(FATAL_ERROR "${zlib_static} not found (Debian package libz-mingw-w64-dev)")
endif()
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${zlib_static}
                      INTERFACE_INCLUDE_DIRECTORIES /usr/i686-w64-mingw32/include)

# libpng with its prebuilt configuration (every feature, no assembler).
set(png_src ${kvjf_w32_sources}/libpng)
configure_file(${png_src}/scripts/pnglibconf.h.prebuilt ${kvjf_w32_prefix}/png-config/pnglibconf.h COPYONLY)
add_library(kvjf_w32_png STATIC)
foreach(file png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite
             pngwtran pngwutil)
  target_sources(kvjf_w32_png PRIVATE ${png_src}/${file}.c)
endforeach()
target_include_directories(kvjf_w32_png SYSTEM PUBLIC ${png_src} ${kvjf_w32_prefix}/png-config)
target_link_libraries(kvjf_w32_png PUBLIC ZLIB::ZLIB)
add_library(PNG::PNG ALIAS kvjf_w32_png)

# giflib: the library's own files (its Makefile's SOURCES).
set(gif_src ${kvjf_w32_sources}/giflib)
add_library(kvjf_w32_gif STATIC)
foreach(file dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize)
  target_sources(kvjf_w32_gif PRIVATE ${gif_src}/${file}.c)
endforeach()
target_include_directories(kvjf_w32_gif SYSTEM PUBLIC ${gif_src})
add_library(GIF::GIF ALIAS kvjf_w32_gif)

# The same floating-point code generation as our own code, so that the
# libraries' colour arithmetic matches the native build's; NDEBUG, since an
# assert would put the path of its source file (in the build tree) into the
# program and two builds at different paths would differ.
set(w32_c_flags "-O2 -DNDEBUG -msse2 -mfpmath=sse -ffp-contract=off")
set(w32_common_args
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_FLAGS_RELEASE=${w32_c_flags}
  -DCMAKE_INSTALL_PREFIX=${kvjf_w32_prefix}
  -DCMAKE_INSTALL_LIBDIR=${kvjf_w32_prefix}/lib
  -DCMAKE_POLICY_DEFAULT_CMP0074=NEW)

# libjpeg-turbo without its SIMD code, which would need nasm.
ExternalProject_Add(kvjf_w32_jpeg_build
  SOURCE_DIR ${kvjf_w32_sources}/libjpeg-turbo
  BINARY_DIR ${PROJECT_BINARY_DIR}/third-party-build/libjpeg-turbo
  # A fixed build string: the default is the day of the build.
  CMAKE_ARGS ${w32_common_args} -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
             -DBUILD=debian
  BUILD_BYPRODUCTS ${kvjf_w32_prefix}/lib/libjpeg.a)
file(MAKE_DIRECTORY ${kvjf_w32_prefix}/include)
add_library(JPEG::JPEG STATIC IMPORTED)
set_target_properties(JPEG::JPEG PROPERTIES IMPORTED_LOCATION ${kvjf_w32_prefix}/lib/libjpeg.a
                      INTERFACE_INCLUDE_DIRECTORIES ${kvjf_w32_prefix}/include)
add_dependencies(JPEG::JPEG kvjf_w32_jpeg_build)

# libtiff with the codecs of Debian's build that need no further library:
# CCITT G3/G4, LZW, PackBits, Deflate (zlib), JPEG and old JPEG.
ExternalProject_Add(kvjf_w32_tiff_build
  SOURCE_DIR ${kvjf_w32_sources}/libtiff
  BINARY_DIR ${PROJECT_BINARY_DIR}/third-party-build/libtiff
  CMAKE_ARGS ${w32_common_args} -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF
             -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Dlibdeflate=OFF -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF -Djbig=OFF
             -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF
             -DZLIB_LIBRARY=${zlib_static} -DZLIB_INCLUDE_DIR=/usr/i686-w64-mingw32/include
             -DJPEG_LIBRARY=${kvjf_w32_prefix}/lib/libjpeg.a -DJPEG_INCLUDE_DIR=${kvjf_w32_prefix}/include
  DEPENDS kvjf_w32_jpeg_build
  BUILD_BYPRODUCTS ${kvjf_w32_prefix}/lib/libtiff.a)
add_library(TIFF::TIFF STATIC IMPORTED)
set_target_properties(TIFF::TIFF PROPERTIES IMPORTED_LOCATION ${kvjf_w32_prefix}/lib/libtiff.a
                      INTERFACE_INCLUDE_DIRECTORIES ${kvjf_w32_prefix}/include
                      INTERFACE_LINK_LIBRARIES "JPEG::JPEG;ZLIB::ZLIB")
add_dependencies(TIFF::TIFF kvjf_w32_tiff_build)

# libwebp's decoder and demuxer, without its tools and threads (the host
# decodes on one thread); its SIMD code is plain C intrinsics, no assembler.
ExternalProject_Add(kvjf_w32_webp_build
  SOURCE_DIR ${kvjf_w32_sources}/libwebp
  BINARY_DIR ${PROJECT_BINARY_DIR}/third-party-build/libwebp
  CMAKE_ARGS ${w32_common_args} -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF
             -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF
             -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
             -DWEBP_USE_THREAD=OFF
  BUILD_BYPRODUCTS ${kvjf_w32_prefix}/lib/libwebp.a ${kvjf_w32_prefix}/lib/libwebpdemux.a)
add_library(kvjf_w32_webp STATIC IMPORTED)
set_target_properties(kvjf_w32_webp PROPERTIES IMPORTED_LOCATION ${kvjf_w32_prefix}/lib/libwebp.a
                      INTERFACE_INCLUDE_DIRECTORIES ${kvjf_w32_prefix}/include)
add_dependencies(kvjf_w32_webp kvjf_w32_webp_build)
add_library(WebP::WebP STATIC IMPORTED)
set_target_properties(WebP::WebP PROPERTIES IMPORTED_LOCATION ${kvjf_w32_prefix}/lib/libwebpdemux.a
                      INTERFACE_LINK_LIBRARIES kvjf_w32_webp)
add_dependencies(WebP::WebP kvjf_w32_webp_build)

# lcms2: its library's sources, file by file, with the floating-point code
# generation of the other libraries (colour conversions must match the
# native build's bytes).
set(lcms2_src ${kvjf_w32_sources}/lcms2)
file(GLOB lcms2_files ${lcms2_src}/src/*.c)
add_library(kvjf_w32_lcms2 STATIC ${lcms2_files})
target_include_directories(kvjf_w32_lcms2 SYSTEM PUBLIC ${lcms2_src}/include)
target_compile_options(kvjf_w32_lcms2 PRIVATE -O2 -msse2 -mfpmath=sse -ffp-contract=off)
target_compile_definitions(kvjf_w32_lcms2 PRIVATE NDEBUG)
set(kvjf_lcms2_target kvjf_w32_lcms2)

foreach(library PNG GIF JPEG TIFF WEBP)
  set(${library}_FOUND TRUE)
endforeach()
