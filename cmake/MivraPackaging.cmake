# The CMake package of the library (find_package(mivra CONFIG) gives mivra::mivra) and the
# pkg-config file, and the Debian package of everything install() puts in place: tools, library,
# headers, man pages.
include(CMakePackageConfigHelpers)

set(MIVRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mivra)

install(EXPORT mivraTargets
  NAMESPACE mivra::
  DESTINATION ${MIVRA_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mivraConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/mivraConfig.cmake
  INSTALL_DESTINATION ${MIVRA_CMAKE_DIR})
# A new major version may change the interface; within one major version it only grows.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/mivraConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/mivraConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/mivraConfigVersion.cmake
  DESTINATION ${MIVRA_CMAKE_DIR})

# pkg-config's file for builds without CMake. The library is static and needs nothing beyond the
# C++ standard library at link time (the date library is header-only and used by sources only).
file(RELATIVE_PATH MIVRA_PC_PREFIX_FROM_PCDIR
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MIVRA_PC_PREFIX_FROM_PCDIR "${MIVRA_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/mivra.pc.in ${CMAKE_CURRENT_BINARY_DIR}/mivra.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mivra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_PACKAGE_NAME mivraarchiveextract)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Seed 91e44cd6 maintainers <maintainers@users.noreply.c-seed-91e44cd6.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpack, pack, list and convert .mivm archives")
set(CPACK_PACKAGE_DESCRIPTION
  "mivraarchiveextract unpacks OMivraVM archives (.mivm) into a directory, keeping every \
archived path inside it; mivraarchivecreate packs a directory into an archive, \
mivraarchivelist prints what an archive holds, mivraarchivecat prints files of it, \
mivraarchiveconvert converts archives to and from tar, zip and cpio and mivraarchivemount \
serves an archive read-only through FUSE without unpacking it. The package also holds the C++20 static \
library mivra the tools are built on, its headers and its CMake package \
(find_package(mivra CONFIG), target mivra::mivra) and pkg-config file (mivra).")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The tools' run-time dependencies (libc6, libstdc++6, libgcc-s1) are read off the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The mount tool links libfuse3-3 (found by the line above) and unmounts through fusermount3.
if(MIVRA_MOUNT)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfuse3-3, fuse3")
endif()
# Linking the static library takes a C++20 compiler whose standard library is at least as new.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "g++ (>= 4:12), cmake (>= 3.20)")
include(CPack)
