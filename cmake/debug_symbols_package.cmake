# Included by cmake/checksums_and_sbom.cmake, which cpack runs once the packages are made.
#
# debug_symbols_package(<out>): writes beside the Debian package its debug-symbols package,
# <name>-dbgsym_<version>_<architecture>.ddeb, as Debian's own build tools lay one out: the
# program's debug information (llvm-objcopy --only-keep-debug of the build folder's program, which
# the .deb holds stripped) at /usr/lib/debug/.build-id/<first two hex digits>/<rest>.debug, where
# gdb looks for it by the program's build ID, and the documentation folder as a link to the
# program package's. Sets <out> to its file name. Built by dpkg-deb, with every date
# SOURCE_DATE_EPOCH and every owner and mode fixed, so the same program gives the same bytes.
# (CPack's own debug-symbols package lists its files in md5sums by the build folder's path, and
# holds no copyright file.)
function(debug_symbols_package out)
  set(name ${CPACK_PACKAGE_NAME}-dbgsym)
  set(version ${CPACK_KESTRAVON_PACKAGE_VERSION})
  set(architecture ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  set(file_name ${name}_${version}_${architecture}.ddeb)
  set(root "${CPACK_PACKAGE_DIRECTORY}/_dbgsym")
  file(REMOVE_RECURSE "${root}")

  execute_process(COMMAND ${CPACK_KESTRAVON_READELF} --notes "${CPACK_KESTRAVON_PROGRAM}"
    OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${CPACK_KESTRAVON_PROGRAM} has no build ID")
  endif()
  set(build_id ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
  set(debug_file usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
  file(MAKE_DIRECTORY "${root}/DEBIAN" "${root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}"
    "${root}/usr/share/doc")
  execute_process(COMMAND ${CPACK_KESTRAVON_OBJCOPY} --only-keep-debug "${CPACK_KESTRAVON_PROGRAM}"
    "${root}/${debug_file}" COMMAND_ERROR_IS_FATAL ANY)
  file(CREATE_LINK ${CPACK_PACKAGE_NAME} "${root}/usr/share/doc/${name}" SYMBOLIC)

  file(MD5 "${root}/${debug_file}" md5)
  file(WRITE "${root}/DEBIAN/md5sums" "${md5}  ${debug_file}\n")
  file(SIZE "${root}/${debug_file}" size)
  math(EXPR installed_size "(${size} + 1023) / 1024")
  file(WRITE "${root}/DEBIAN/control"
    "Package: ${name}\n"
    "Source: ${CPACK_PACKAGE_NAME}\n"
    "Version: ${version}\n"
    "Auto-Built-Package: debug-symbols\n"
    "Architecture: ${architecture}\n"
    "Maintainer: ${CPACK_PACKAGE_CONTACT}\n"
    "Installed-Size: ${installed_size}\n"
    "Depends: ${CPACK_PACKAGE_NAME} (= ${version})\n"
    "Section: debug\n"
    "Priority: optional\n"
    "Description: debug symbols for ${CPACK_PACKAGE_NAME}\n"
    "Build-Ids: ${build_id}\n")

  # Modes and dates that follow neither the builder's umask nor the clock.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${entry}")
    elseif(IS_DIRECTORY "${entry}")
      file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
        GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${entry}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  file(CHMOD "${root}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${root} ${entries}
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND dpkg-deb --root-owner-group -Zxz --build "${root}" "${CPACK_PACKAGE_DIRECTORY}/${file_name}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${root}")
  set(${out} ${file_name} PARENT_SCOPE)
endfunction()
