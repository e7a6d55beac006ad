# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux:   a Debian package, kestravon-hub_<version>_<arch>.deb, with the program in /usr/bin,
#            its manual page, and the copyright and changelog Debian policy asks for;
#   Windows: a zip, kestravon-hub-<version>-windows-x64.zip, with the .exe, README and LICENSE.
# The version is the project's, and nothing else states it.
set(KESTRAVON_PACKAGE_NAME kestravon-hub)
set(KESTRAVON_MAINTAINER "The kestravon-hub authors <maintainers@kestravon-hub.invalid>")

if(WIN32)
  install(TARGETS kestravon-hub RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
else()
  include(GNUInstallDirs)
  install(TARGETS kestravon-hub RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The manual page and the changelog carry the version, and are installed compressed as Debian
  # wants them (gzip -n: no name or time stamp inside, so the bytes are the same every build).
  string(REGEX REPLACE ".*<(.*)>" "\\1" KESTRAVON_MAINTAINER_EMAIL "${KESTRAVON_MAINTAINER}")
  configure_file(doc/kestravon-hub.1 ${CMAKE_BINARY_DIR}/doc/kestravon-hub.1 @ONLY)
  configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
  set(compressed_docs)
  foreach(doc kestravon-hub.1 changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${doc}.gz
      COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/doc/${doc}
      DEPENDS ${CMAKE_BINARY_DIR}/doc/${doc}
      COMMENT "Compressing ${doc}")
    list(APPEND compressed_docs ${CMAKE_BINARY_DIR}/doc/${doc}.gz)
  endforeach()
  add_custom_target(kestravon_docs ALL DEPENDS ${compressed_docs})

  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTRAVON_PACKAGE_NAME})
  install(FILES ${CMAKE_BINARY_DIR}/doc/kestravon-hub.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${doc_dir})
  install(FILES packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${KESTRAVON_PACKAGE_NAME})
endif()

set(CPACK_PACKAGE_NAME ${KESTRAVON_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The kestravon-hub authors")
set(CPACK_PACKAGE_CONTACT ${KESTRAVON_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "status report of an on-device AI hub")
# Lines as they appear in the package's extended description (Debian wants them under 80 columns).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "kestravon-hub is the console status program of an on-device AI hub: a host"
  "that keeps a fleet of small agents, each under 100 KB, and a LoRA adapter for"
  "a local base model. Started, it builds the hub's state from data compiled into"
  "it, prints a three-line UTF-8 report (a banner, the number of agents, and the"
  "adapter's name and size) and exits. It reads no arguments, environment or"
  "files, and reports a failed write or exhausted memory on standard error with"
  "its own exit status.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${KESTRAVON_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x64)
else()
  # A cross build's toolchain file names the Debian architecture; a native one asks dpkg.
  if(NOT KESTRAVON_DEB_ARCH)
    execute_process(COMMAND dpkg --print-architecture
      OUTPUT_VARIABLE KESTRAVON_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTRAVON_DEB_ARCH})
  set(CPACK_DEBIAN_FILE_NAME ${KESTRAVON_PACKAGE_NAME}_${PROJECT_VERSION}_${KESTRAVON_DEB_ARCH}.deb)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
endif()

include(CPack)
