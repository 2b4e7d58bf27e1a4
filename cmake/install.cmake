# What `cmake --install` puts where, and the library versions.
#
# Layout (GNU directories under the prefix):
#   bin/xdlhost                      the reference host
#   lib/libkvjfwrit.so.1             the plug-in (KVJFWRIT.KXF beside xdlhost.exe on Windows)
#   lib/libkvplatform.so.1           the stand-in for the Windows services (native only)
#   include/xdl_host.h               the contract a host is built against
#   lib/pkgconfig/kvjfwrit.pc, lib/cmake/kvjfwrit/   for host developers
#   share/man/man1/xdlhost.1, share/bash-completion/completions/xdlhost
#
# The stand-in stays a library of its own rather than being linked into the
# plug-in: it plays the part of the system's kernel, of which a process holds
# one copy shared by host and plug-in (LoadLibraryA in the host learns through
# it that the plug-in's DllMain refused to attach). Every path between the
# installed files is relative ($ORIGIN RUNPATHs, the plug-in's place compiled
# into xdlhost relative to its own folder), so the prefix can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KVJF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kvjfwrit)
set(KVJF_CONTRACT_HEADER ${PROJECT_SOURCE_DIR}/include/xdl_host.h)

if(WIN32)
  # Windows finds a DLL beside the program that loads it.
  set(KVJF_PLUGIN_DIR ${CMAKE_INSTALL_BINDIR})
else()
  set(KVJF_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(kvjfwrit kvplatform PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  # Its own folder too, for an xdlhost copied together with its libraries.
  set_target_properties(xdlhost PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}:$ORIGIN")
  set_target_properties(kvjfwrit PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

# Where xdlhost looks for the plug-in, relative to its own folder.
if(WIN32)
  set(KVJF_PLUGIN_FILE KVJFWRIT.KXF)
  set(KVJF_LOADER_LIBS "")
else()
  set(KVJF_PLUGIN_FILE libkvjfwrit.so.${PROJECT_VERSION_MAJOR})
  set(KVJF_LOADER_LIBS -l${CMAKE_DL_LIBS})
endif()
file(RELATIVE_PATH bin_to_plugin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KVJF_PLUGIN_DIR})
if(bin_to_plugin STREQUAL "")
  set(bin_to_plugin .)
endif()
target_compile_definitions(xdlhost PRIVATE XDLHOST_INSTALLED_PLUGIN="${bin_to_plugin}/${KVJF_PLUGIN_FILE}")

install(TARGETS xdlhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kvjfwrit
  RUNTIME DESTINATION ${KVJF_PLUGIN_DIR}
  LIBRARY DESTINATION ${KVJF_PLUGIN_DIR})
if(NOT WIN32)
  install(TARGETS kvplatform LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${KVJF_CONTRACT_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/xdlhost.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/xdlhost.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME xdlhost)

# pkg-config: the prefix is found from the .pc file's own place.
set(KVJF_PLUGIN_PATH ${KVJF_PLUGIN_DIR}/${KVJF_PLUGIN_FILE})
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/kvjfwrit.pc.in ${PROJECT_BINARY_DIR}/kvjfwrit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kvjfwrit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# find_package(kvjfwrit): kvjfwrit::contract and KVJFWRIT_PLUGIN.
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kvjfwritConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kvjfwritConfig.cmake
  INSTALL_DESTINATION ${KVJF_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR KVJF_PLUGIN_PATH)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kvjfwritConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/kvjfwritConfig.cmake ${PROJECT_BINARY_DIR}/kvjfwritConfigVersion.cmake
  DESTINATION ${KVJF_CMAKE_DIR})
