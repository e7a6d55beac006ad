# The records beside the packages: an SPDX 2.3 SBOM for each package, <package>.spdx.json, naming
# the program (with its checksum) and each library linked into it (cmake/write_sbom.py), and
# SHA256SUMS over all of them, in the form `sha256sum -c` reads.
#
# Run by cpack once the packages are made: as its post-build script (CPACK_POST_BUILD_SCRIPTS) for
# a zip or tarball, and by cmake/debian_packages.cmake, which includes it, for the Debian packages.
# Everything in them comes from the packages and the configure step, nothing from the clock.

# kestravon_sbom_and_sums(<folder> <package>...): the SBOMs and SHA256SUMS, in <folder>. A
# debug-symbols package (.ddeb) holds no program, so has no SBOM of its own; it is summed.
function(kestravon_sbom_and_sums folder)
  find_program(KESTRAVON_PYTHON3 python3 REQUIRED)
  set(libraries)
  foreach(library IN LISTS CPACK_KESTRAVON_LIBRARIES)
    # "-" for none: an empty argument would not reach the script.
    set(cpe "${CPACK_KESTRAVON_LIBRARY_${library}_CPE}")
    if(cpe STREQUAL "")
      set(cpe -)
    endif()
    list(APPEND libraries --library ${library} "${CPACK_KESTRAVON_LIBRARY_${library}_VERSION}"
      "${CPACK_KESTRAVON_LIBRARY_${library}_LICENSE}" "${CPACK_KESTRAVON_LIBRARY_${library}_SUMMARY}"
      "${CPACK_KESTRAVON_LIBRARY_${library}_PURL}" "${cpe}")
  endforeach()
  foreach(library IN LISTS CPACK_KESTRAVON_SYSTEM_LIBRARIES)
    list(APPEND libraries --system-library "${library}")
  endforeach()
  set(sums "")
  foreach(package IN LISTS ARGN)
    get_filename_component(package_name "${package}" NAME)
    file(SHA256 "${package}" package_sha256)
    string(APPEND sums "${package_sha256}  ${package_name}\n")
    if(package_name MATCHES "\\.ddeb$")
      continue()
    endif()
    set(sbom "${folder}/${package_name}.spdx.json")
    execute_process(COMMAND ${KESTRAVON_PYTHON3} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_sbom.py
        --package "${package}" --output "${sbom}" --package-version "${CPACK_KESTRAVON_PACKAGE_VERSION}"
        --program-version "${CPACK_PACKAGE_VERSION}" --licenses "${CPACK_KESTRAVON_LICENSES}"
        --vendor "${CPACK_PACKAGE_VENDOR}" --tool "CPack-${CMAKE_VERSION}"
        --epoch "$ENV{SOURCE_DATE_EPOCH}" ${libraries}
      COMMAND_ERROR_IS_FATAL ANY)
    file(SHA256 "${sbom}" sbom_sha256)
    string(APPEND sums "${sbom_sha256}  ${package_name}.spdx.json\n")
  endforeach()
  file(WRITE "${folder}/SHA256SUMS" "${sums}")
endfunction()

# As CPack's post-build script: the packages are still in its staging folder, and go to
# CPACK_PACKAGE_DIRECTORY, where these files go, once this has run.
if(CPACK_PACKAGE_FILES AND NOT CPACK_GENERATOR STREQUAL "External")
  kestravon_sbom_and_sums("${CPACK_PACKAGE_DIRECTORY}" ${CPACK_PACKAGE_FILES})
endif()
