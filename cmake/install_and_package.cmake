# What `cmake --install` puts where, and the packages made of it (a .deb by Debian's tools from
# what CPack stages, cmake/debian_packages.cmake; a zip or tarball by CPack):
#   Linux:   a Debian package, kestravon-hub_<version>_<arch>.deb, with the program in /usr/bin,
#            its manual page, and the copyright and changelog Debian policy asks for;
#   Windows: a zip, kestravon-hub-<version>-windows-<arch>.zip, with the .exe, README, LICENSE and
#            the notices of the libraries linked in;
#   macOS:   a tarball, kestravon-hub-<version>-macos-<arch>.tar.gz, with the program, README,
#            LICENSE, the notices and the manual page.
# <version> is KESTRAVON_PACKAGE_VERSION (cmake/changelog_version.cmake), from CHANGELOG.md.
set(KESTRAVON_PACKAGE_NAME kestravon-hub)
set(KESTRAVON_MAINTAINER "The kestravon-hub authors <maintainers@kestravon-hub.invalid>")

include(${CMAKE_CURRENT_LIST_DIR}/runtime_libraries.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/release_dates.cmake)
# The Debian revision: the packaging's own version of one upstream version.
set(KESTRAVON_DEBIAN_REVISION 1)
# The manual page's date.
set(KESTRAVON_MAN_DATE ${KESTRAVON_SOURCE_DATE})

# Directories made by an install or by CPack have these permissions whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# The processor as a zip's or tarball's name gives it, and a .deb's architecture: the presets set
# them from the table of targets; a native build's .deb asks dpkg.
if((WIN32 OR APPLE) AND NOT KESTRAVON_ARCHIVE_ARCH)
  message(FATAL_ERROR "KESTRAVON_ARCHIVE_ARCH, the processor in a package's name, is not set: configure with a preset")
endif()

if(WIN32 OR APPLE)
  install(TARGETS kestravon-hub RUNTIME DESTINATION .)
  install(FILES README.md LICENSE ${KESTRAVON_NOTICES} DESTINATION .)
  if(APPLE)
    configure_file(doc/kestravon-hub.1 ${CMAKE_BINARY_DIR}/doc/kestravon-hub.1 @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/doc/kestravon-hub.1 DESTINATION .)
  endif()
else()
  include(GNUInstallDirs)
  install(TARGETS kestravon-hub RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The manual page, the Debian changelog (made from CHANGELOG.md) and the upstream one
  # (CHANGELOG.md itself) are installed compressed as Debian wants them (gzip -n: no name or time
  # stamp inside, so the bytes are the same every build).
  configure_file(doc/kestravon-hub.1 ${CMAKE_BINARY_DIR}/doc/kestravon-hub.1 @ONLY)
  kestravon_debian_changelog(${CMAKE_BINARY_DIR}/doc/changelog.Debian ${KESTRAVON_DEBIAN_REVISION}
    "${KESTRAVON_MAINTAINER}")
  configure_file(CHANGELOG.md ${CMAKE_BINARY_DIR}/doc/changelog COPYONLY)
  set(compressed_docs)
  foreach(doc kestravon-hub.1 changelog.Debian changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${doc}.gz
      COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/doc/${doc}
      DEPENDS ${CMAKE_BINARY_DIR}/doc/${doc}
      COMMENT "Compressing ${doc}")
    list(APPEND compressed_docs ${CMAKE_BINARY_DIR}/doc/${doc}.gz)
  endforeach()
  add_custom_target(kestravon_docs ALL DEPENDS ${compressed_docs})

  # The copyright file: the project's own paragraphs, then one for each library linked into the
  # program, with its licence file quoted whole: a library's own file may hold more than the
  # licence its short name gives (musl's lists further notices for parts of its code, LLVM's the
  # older licence that parts of its libraries are still under).
  # Debian's policy is to refer to the Apache License's text in /usr/share/common-licenses rather
  # than to copy it: in LLVM's file, it gives way to that reference.
  file(READ packaging/copyright copyright)
  foreach(library IN LISTS KESTRAVON_RUNTIME_LIBRARIES)
    file(READ "${KESTRAVON_RUNTIME_${library}_TEXT}" text)
    # From the licence's title lines to the last line of its appendix.
    string(REGEX REPLACE "\n[ ]*Apache License\n[ ]*Version 2\\.0, January 2004\n.*limitations under the License\\."
      "\nThe Apache License, Version 2.0: on Debian systems, its full text is in\n/usr/share/common-licenses/Apache-2.0.\n"
      text "${text}")
    string(STRIP "${text}" text)
    string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    string(APPEND copyright "\nFiles: ${library}/*\n"
      "Copyright: ${KESTRAVON_RUNTIME_${library}_COPYRIGHT}\n"
      "License: ${KESTRAVON_RUNTIME_${library}_DEBIAN_LICENSE}\n"
      " The licence of ${library}, as its authors give it:\n .\n ${text}\n"
      "Comment: ${KESTRAVON_RUNTIME_${library}_SUMMARY}, version ${KESTRAVON_RUNTIME_${library}_VERSION},\n"
      " linked statically into /usr/bin/kestravon-hub.\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/doc/copyright "${copyright}")

  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTRAVON_PACKAGE_NAME})
  install(FILES ${CMAKE_BINARY_DIR}/doc/kestravon-hub.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
    ${CMAKE_BINARY_DIR}/doc/changelog.gz
    DESTINATION ${doc_dir})
  install(FILES packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${KESTRAVON_PACKAGE_NAME})
endif()

set(CPACK_PACKAGE_NAME ${KESTRAVON_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${KESTRAVON_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The kestravon-hub authors")
set(CPACK_PACKAGE_CONTACT ${KESTRAVON_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32 OR APPLE)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
endif()
# The Windows and macOS programs are linked without symbols (and the macOS ones signed): the
# package holds the build folder's program as it is. The Linux ones keep their symbols and debug
# information in the build folder, are stripped as they are packaged, and have a debug-symbols
# package beside them (cmake/debug_symbols.cmake).
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${KESTRAVON_PACKAGE_NAME}-${KESTRAVON_PACKAGE_VERSION}-windows-${KESTRAVON_ARCHIVE_ARCH})
  set(CPACK_STRIP_FILES OFF)
elseif(APPLE)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME ${KESTRAVON_PACKAGE_NAME}-${KESTRAVON_PACKAGE_VERSION}-macos-${KESTRAVON_ARCHIVE_ARCH})
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
  if(NOT KESTRAVON_DEB_ARCH)
    execute_process(COMMAND dpkg --print-architecture
      OUTPUT_VARIABLE KESTRAVON_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  # CPack stages the install; Debian's own tools make the packages of it
  # (cmake/debian_packages.cmake), from the control file packaging/control.in gives.
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/debian_packages.cmake)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_PACKAGE_FILE_NAME ${KESTRAVON_PACKAGE_NAME}-${KESTRAVON_PACKAGE_VERSION}-staged)
  # What CPack itself writes (its record of the staged files) stays in a folder of its own.
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
  set(CPACK_KESTRAVON_PACKAGES ${CMAKE_BINARY_DIR}/packages)
  set(CPACK_KESTRAVON_DEB_ARCH ${KESTRAVON_DEB_ARCH})
  configure_file(packaging/control.in ${CMAKE_BINARY_DIR}/debian/control @ONLY)
  set(CPACK_KESTRAVON_DEBIAN_CONTROL ${CMAKE_BINARY_DIR}/debian/control)
  set(CPACK_KESTRAVON_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.Debian)
  # The debug-symbols package beside the .deb, from the builds that make one
  # (cmake/debug_symbols.cmake).
  if(KESTRAVON_DEBUG_SYMBOLS)
    set(CPACK_KESTRAVON_PROGRAM ${CMAKE_BINARY_DIR}/kestravon-hub)
    set(CPACK_KESTRAVON_OBJCOPY ${KESTRAVON_OBJCOPY})
    set(CPACK_KESTRAVON_READELF ${KESTRAVON_READELF})
  endif()
endif()

# The package's file name, for the scripts that check or measure it (tools/package-facts.sh).
if(WIN32)
  set(package_file ${CPACK_PACKAGE_FILE_NAME}.zip)
elseif(APPLE)
  set(package_file ${CPACK_PACKAGE_FILE_NAME}.tar.gz)
else()
  set(package_file
    ${KESTRAVON_PACKAGE_NAME}_${KESTRAVON_PACKAGE_VERSION}-${KESTRAVON_DEBIAN_REVISION}_${KESTRAVON_DEB_ARCH}.deb)
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package-file-name.txt CONTENT "${package_file}\n")

# Dates from SOURCE_DATE_EPOCH; then, beside a zip or tarball, its SBOM and SHA256SUMS (the
# Debian packages get theirs as they are made).
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_project_config.cmake.in
  ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
if(WIN32 OR APPLE)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/checksums_and_sbom.cmake)
endif()
if(WIN32 OR APPLE)
  set(CPACK_KESTRAVON_PACKAGE_VERSION ${KESTRAVON_PACKAGE_VERSION})
else()
  set(CPACK_KESTRAVON_PACKAGE_VERSION ${KESTRAVON_PACKAGE_VERSION}-${KESTRAVON_DEBIAN_REVISION})
endif()
set(CPACK_KESTRAVON_LIBRARIES ${KESTRAVON_RUNTIME_LIBRARIES})
set(licenses MIT)
foreach(library IN LISTS KESTRAVON_RUNTIME_LIBRARIES)
  foreach(field VERSION LICENSE SUMMARY PURL CPE)
    set(CPACK_KESTRAVON_LIBRARY_${library}_${field} "${KESTRAVON_RUNTIME_${library}_${field}}")
  endforeach()
  if(KESTRAVON_RUNTIME_${library}_LICENSE MATCHES " ")
    list(APPEND licenses "(${KESTRAVON_RUNTIME_${library}_LICENSE})")
  else()
    list(APPEND licenses "${KESTRAVON_RUNTIME_${library}_LICENSE}")
  endif()
endforeach()
list(REMOVE_DUPLICATES licenses)
list(JOIN licenses " AND " CPACK_KESTRAVON_LICENSES)
set(CPACK_KESTRAVON_SYSTEM_LIBRARIES ${KESTRAVON_SYSTEM_LIBRARIES})

include(CPack)
