# Run by cpack for a Linux build (CPack's External generator, which has staged the install in
# CPACK_TEMPORARY_DIRECTORY): makes the Debian package of the staged tree, and, where the build
# keeps debug information (cmake/debug_symbols.cmake), its debug-symbols package, both with
# Debian's own tools, then their SBOM and SHA256SUMS (cmake/checksums_and_sbom.cmake). They go
# into CPACK_KESTRAVON_PACKAGES, the build's packages/ folder; CPack keeps its own record of the
# staged files, the generator's JSON, in its folder apart.
#
# The control file is dpkg-gencontrol's, from packaging/control.in and the Debian changelog (its
# version), with the size of what is installed; dpkg-deb builds each package, its members owned by
# root, every date SOURCE_DATE_EPOCH's (cmake/cpack_project_config.cmake.in sets it) and every
# mode fixed, so the same tree gives the same bytes. The debug-symbols package,
# <name>-dbgsym_<version>_<architecture>.ddeb, is laid out as debhelper lays one out: the
# program's debug information (llvm-objcopy --only-keep-debug of the build folder's program, which
# the .deb holds stripped) at /usr/lib/debug/.build-id/<first two hex digits>/<rest>.debug, where
# gdb looks for it by the program's build ID, the documentation folder a link to the program
# package's, and its control file made by dpkg-gencontrol with the fields debhelper gives one.
include(${CMAKE_CURRENT_LIST_DIR}/checksums_and_sbom.cmake)

set(name ${CPACK_PACKAGE_NAME})
set(version ${CPACK_KESTRAVON_PACKAGE_VERSION})
set(architecture ${CPACK_KESTRAVON_DEB_ARCH})
set(work ${CPACK_TOPLEVEL_DIRECTORY}/debian)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work} ${CPACK_KESTRAVON_PACKAGES})

# Modes and dates that follow neither the builder's umask nor the clock, in a tree of a package.
function(fix_modes_and_dates root)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${entry}")
    elseif(IS_DIRECTORY "${entry}")
      file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
        GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    elseif(entry MATCHES "/usr/bin/[^/]+$")
      file(CHMOD "${entry}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
        GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${entry}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  file(CHMOD "${root}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${root} ${entries}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# DEBIAN/md5sums of a package's tree, sorted by path, as dh_md5sums writes it.
function(write_md5sums root)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${root}/${file}" AND NOT file MATCHES "^DEBIAN/")
      file(MD5 "${root}/${file}" md5)
      string(APPEND sums "${md5}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
endfunction()

# dpkg-gencontrol for a package's tree, then dpkg-deb: <root> into <output>. ARGN: more of
# dpkg-gencontrol's options.
function(build_package root output)
  file(MAKE_DIRECTORY "${root}/DEBIAN")
  write_md5sums("${root}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${architecture}
      dpkg-gencontrol -c${CPACK_KESTRAVON_DEBIAN_CONTROL} -l${CPACK_KESTRAVON_DEBIAN_CHANGELOG}
        -f${work}/files -T${work}/substvars -P${root} -p${name} ${ARGN}
    WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  fix_modes_and_dates("${root}")
  execute_process(
    COMMAND dpkg-deb --root-owner-group -Zxz --build "${root}" "${output}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(deb ${CPACK_KESTRAVON_PACKAGES}/${name}_${version}_${architecture}.deb)
file(WRITE ${work}/substvars "")
build_package(${CPACK_TEMPORARY_DIRECTORY} ${deb})
set(made ${deb})
# dpkg-gencontrol took the version from the Debian changelog; the file is named with the build's.
execute_process(COMMAND dpkg-deb --field ${deb} Version OUTPUT_VARIABLE deb_version
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT deb_version STREQUAL version)
  message(FATAL_ERROR "${deb}: the Debian changelog gives version ${deb_version}, the build ${version}")
endif()

if(CPACK_KESTRAVON_PROGRAM)
  set(debug_name ${name}-dbgsym)
  set(root ${work}/dbgsym)
  execute_process(COMMAND ${CPACK_KESTRAVON_READELF} --notes "${CPACK_KESTRAVON_PROGRAM}"
    OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${CPACK_KESTRAVON_PROGRAM} has no build ID")
  endif()
  set(build_id ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
  file(MAKE_DIRECTORY "${root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}" "${root}/usr/share/doc")
  execute_process(COMMAND ${CPACK_KESTRAVON_OBJCOPY} --only-keep-debug "${CPACK_KESTRAVON_PROGRAM}"
    "${root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug" COMMAND_ERROR_IS_FATAL ANY)
  file(CREATE_LINK ${name} "${root}/usr/share/doc/${debug_name}" SYMBOLIC)
  set(ddeb ${CPACK_KESTRAVON_PACKAGES}/${debug_name}_${version}_${architecture}.ddeb)
  build_package(${root} ${ddeb}
    -DPackage=${debug_name} "-DDepends=${name} (= ${version})" -DSection=debug -DPriority=optional
    -DAuto-Built-Package=debug-symbols "-DDescription=debug symbols for ${name}"
    -DBuild-Ids=${build_id})
  list(APPEND made ${ddeb})
endif()

kestravon_sbom_and_sums(${CPACK_KESTRAVON_PACKAGES} ${made})
foreach(package IN LISTS made)
  message(STATUS "Made ${package}")
endforeach()
