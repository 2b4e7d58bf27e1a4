# What makes the Windows files a release: a version resource in each, taken
# from the one version text (KVJF_VERSION_TEXT, top-level CMakeLists.txt),
# and no time stamp in the PE headers, so that two builds of the same sources
# give the same bytes.
if(NOT WIN32)
  return()
endif()
enable_language(RC)

set(KVJF_COMPANY "The KVJFWRIT developers")
set(KVJF_COPYRIGHT "Copyright (C) 2026 The KVJFWRIT developers")
# The 64-bit files name their width, so that the two builds can be told apart.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KVJF_RC_WIDTH " (64-bit)")
else()
  set(KVJF_RC_WIDTH " (32-bit)")
endif()

# kvjf_version_resource(TARGET TYPE DESCRIPTION): the resource, compiled in an
# object library of its own so that no C or C++ option reaches windres.
function(kvjf_version_resource target type description)
  get_target_property(KVJF_RC_INTERNAL ${target} OUTPUT_NAME)
  if(NOT KVJF_RC_INTERNAL)
    set(KVJF_RC_INTERNAL ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(KVJF_RC_FILE ${KVJF_RC_INTERNAL}${suffix})
  set(KVJF_RC_TYPE ${type})
  set(KVJF_RC_DESCRIPTION ${description})
  set(rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  add_library(${target}_version OBJECT ${rc})
  set_target_properties(${target}_version PROPERTIES COMPILE_OPTIONS "")
  target_link_libraries(${target} PRIVATE ${target}_version)
  target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
endfunction()

kvjf_version_resource(kvjfwrit VFT_DLL "JPEG/JFIF writer plug-in")
kvjf_version_resource(xdlhost VFT_APP "Converts images to JPEG through the KVJFWRIT plug-in")
