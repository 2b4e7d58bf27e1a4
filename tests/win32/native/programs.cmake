# The native programs the Win32 tests compare with: the sample encoder and
# the arithmetic dump, from the same sources as their Win32 builds, and the
# inputs of every kind the image libraries read. Included by the native tree
# (tests/win32/CMakeLists.txt, where the host tests' writers are built
# already) and by the stand-alone reference build (native/CMakeLists.txt).
# kvjf_root: the source tree; kvjf_programs_option: EXCLUDE_FROM_ALL or empty.

add_executable(kvjf_encode_set ${kvjf_programs_option}
  ${kvjf_root}/tests/win32/encode_set.cpp ${kvjf_root}/tests/win32/sample_set.cpp)
target_include_directories(kvjf_encode_set PRIVATE ${kvjf_root})
target_link_libraries(kvjf_encode_set PRIVATE kvplatform)
# The plug-in finds TavXOptBlkGet in this program's dynamic symbols.
target_link_options(kvjf_encode_set PRIVATE -Wl,--dynamic-list=${kvjf_root}/tests/support/host_exports.list)
add_dependencies(kvjf_encode_set kvjfwrit)
kvjf_common_warnings(kvjf_encode_set)

add_executable(kvjf_facts ${kvjf_programs_option} ${kvjf_root}/tests/win32/facts.cpp)
target_link_libraries(kvjf_facts PRIVATE kvjf_core)
kvjf_common_warnings(kvjf_facts)

if(TARGET xdlhost)
  add_executable(kvjf_library_samples ${kvjf_programs_option} ${kvjf_root}/tests/win32/library_samples.cpp)
  target_include_directories(kvjf_library_samples PRIVATE ${kvjf_root})
  target_compile_features(kvjf_library_samples PRIVATE cxx_std_20)
  if(TARGET kvjf_host_test_support)
    target_link_libraries(kvjf_library_samples PRIVATE kvjf_host_test_support)
  else()
    find_package(PNG REQUIRED)
    find_package(TIFF REQUIRED)
    find_package(GIF REQUIRED)
    find_package(JPEG REQUIRED)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(WEBP_WRITER REQUIRED IMPORTED_TARGET libwebp libwebpmux)
    set(support ${kvjf_root}/tests/host/support)
    target_sources(kvjf_library_samples PRIVATE ${support}/picture.cpp ${support}/image_files.cpp
                   ${support}/netpbm_files.cpp ${support}/tiff_files.cpp ${support}/gif_files.cpp
                   ${support}/jpeg_files.cpp ${support}/webp_files.cpp)
    target_link_libraries(kvjf_library_samples PRIVATE PNG::PNG TIFF::TIFF GIF::GIF JPEG::JPEG PkgConfig::WEBP_WRITER)
  endif()
  kvjf_common_warnings(kvjf_library_samples)
endif()
