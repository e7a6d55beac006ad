# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS): gives a Debian package's
# ar members fixed modes (cmake/normalize_deb.py), then writes beside the packages an SPDX 2.3
# SBOM for each package, <package>.spdx.json, naming the program (with its checksum) and each
# library linked into it (with its package URL and, where one exists, its CPE); beside each .deb
# of a build that keeps debug information (the Zig ones), its debug-symbols package
# (cmake/debug_symbols_package.cmake); and SHA256SUMS over all of them, in the form `sha256sum -c`
# reads.
# Everything in them comes from the packages and the configure step, nothing from the clock: the
# SBOM's creation time is SOURCE_DATE_EPOCH's.

include(${CMAKE_CURRENT_LIST_DIR}/debug_symbols_package.cmake)

# A JSON string literal of any text: backslash, quote and every control character escaped.
function(json_string value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  foreach(code RANGE 1 31)
    string(ASCII ${code} character)
    string(FIND "${value}" "${character}" at)
    if(at GREATER_EQUAL 0)
      math(EXPR hex "0x100 + ${code}" OUTPUT_FORMAT HEXADECIMAL)
      string(SUBSTRING "${hex}" 3 2 hex)
      string(REPLACE "${character}" "\\u00${hex}" value "${value}")
    endif()
  endforeach()
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# Sets a text member of a JSON object: json_set(<json variable> <text> <path>...).
function(json_set variable text)
  json_string("${text}" literal)
  string(JSON result SET "${${variable}}" ${ARGN} "${literal}")
  set(${variable} "${result}" PARENT_SCOPE)
endfunction()

# Appends a JSON value to the array at <path>: json_append(<json variable> <value> <path>...).
function(json_append variable value)
  string(JSON length LENGTH "${${variable}}" ${ARGN})
  string(JSON result SET "${${variable}}" ${ARGN} ${length} "${value}")
  set(${variable} "${result}" PARENT_SCOPE)
endfunction()

function(spdx_id kind name out)
  string(MAKE_C_IDENTIFIER "${name}" id)
  string(REPLACE "_" "-" id "${id}")
  set(${out} "SPDXRef-${kind}-${id}" PARENT_SCOPE)
endfunction()

# One entry of "packages", as JSON: spdx_package(<out> <id> <name> <version> <license> <purpose>).
function(spdx_package out id name version license purpose)
  set(entry "{\"downloadLocation\": \"NOASSERTION\", \"filesAnalyzed\": false, \"copyrightText\": \"NOASSERTION\"}")
  json_set(entry "${id}" SPDXID)
  json_set(entry "${name}" name)
  json_set(entry "${version}" versionInfo)
  json_set(entry "${license}" licenseConcluded)
  json_set(entry "${license}" licenseDeclared)
  json_set(entry "${purpose}" primaryPackagePurpose)
  set(${out} "${entry}" PARENT_SCOPE)
endfunction()

# Appends to the array at <array> in the JSON of <variable> an object of text members, given as
# name-value pairs: json_append_object(<variable> <array> <name> <text> ...).
function(json_append_object variable array)
  set(object "{}")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name text)
    json_set(object "${text}" ${name})
  endwhile()
  json_append(${variable} "${object}" ${array})
  set(${variable} "${${variable}}" PARENT_SCOPE)
endfunction()

# Adds an external reference to the package entry in <variable>: its category, type and locator.
function(spdx_reference variable category type locator)
  string(JSON references ERROR_VARIABLE missing GET "${${variable}}" externalRefs)
  if(missing)
    string(JSON ${variable} SET "${${variable}}" externalRefs "[]")
  endif()
  json_append_object(${variable} externalRefs referenceCategory "${category}" referenceType "${type}"
    referenceLocator "${locator}")
  set(${variable} "${${variable}}" PARENT_SCOPE)
endfunction()

# The SHA-256 of the program as the package holds it: the package unpacked into a folder of its
# own (a .deb's data member unpacked in turn), and the one program in it: usr/bin/kestravon-hub in a
# .deb, kestravon-hub or kestravon-hub.exe in the top folder of a zip or tarball.
function(packaged_program_sha256 package out)
  set(unpacked "${CPACK_PACKAGE_DIRECTORY}/_sbom_unpacked")
  file(REMOVE_RECURSE "${unpacked}")
  file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${unpacked}")
  file(GLOB data_members "${unpacked}/data.tar*")
  foreach(member IN LISTS data_members)
    file(ARCHIVE_EXTRACT INPUT "${member}" DESTINATION "${unpacked}/data")
  endforeach()
  file(GLOB programs "${unpacked}/data/usr/bin/kestravon-hub" "${unpacked}/*/kestravon-hub"
    "${unpacked}/*/kestravon-hub.exe")
  list(LENGTH programs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${package} holds ${count} programs, not one: ${programs}")
  endif()
  file(SHA256 "${programs}" sha256)
  file(REMOVE_RECURSE "${unpacked}")
  set(${out} "${sha256}" PARENT_SCOPE)
endfunction()

function(spdx_relationship variable from type to)
  json_append_object(${variable} relationships spdxElementId "${from}" relationshipType "${type}"
    relatedSpdxElement "${to}")
  set(${variable} "${${variable}}" PARENT_SCOPE)
endfunction()

set(ENV{TZ} UTC)
string(TIMESTAMP created "%Y-%m-%dT%H:%M:%SZ" UTC)
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(package_name "${package}" NAME)
  if(package_name MATCHES "\\.deb$")
    # The ar members' modes would follow the builder's umask.
    find_program(PYTHON3 python3 REQUIRED)
    execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/normalize_deb.py ${package}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(SHA256 "${package}" package_sha256)

  set(sbom "{\"packages\": [], \"relationships\": []}")
  json_set(sbom "SPDX-2.3" spdxVersion)
  json_set(sbom "CC0-1.0" dataLicense)
  json_set(sbom "SPDXRef-DOCUMENT" SPDXID)
  json_set(sbom "${package_name}" name)
  json_set(sbom "https://kestravon-hub.invalid/spdx/${package_name}-${package_sha256}" documentNamespace)
  string(JSON sbom SET "${sbom}" creationInfo "{\"creators\": []}")
  json_set(sbom "${created}" creationInfo created)
  json_string("Organization: ${CPACK_PACKAGE_VENDOR}" vendor)
  json_append(sbom "${vendor}" creationInfo creators)
  json_string("Tool: CPack-${CMAKE_VERSION}" tool)
  json_append(sbom "${tool}" creationInfo creators)

  spdx_id(Package "${package_name}" archive_id)
  spdx_package(archive ${archive_id} "${package_name}" "${CPACK_KESTRAVON_PACKAGE_VERSION}"
    "${CPACK_KESTRAVON_LICENSES}" INSTALL)
  json_set(archive "${package_name}" packageFileName)
  json_set(archive "Organization: ${CPACK_PACKAGE_VENDOR}" supplier)
  string(JSON archive SET "${archive}" checksums "[{\"algorithm\": \"SHA256\"}]")
  json_set(archive "${package_sha256}" checksums 0 checksumValue)
  json_append(sbom "${archive}" packages)
  spdx_package(program SPDXRef-Program-kestravon-hub kestravon-hub "${CPACK_PACKAGE_VERSION}" MIT APPLICATION)
  json_set(program "Organization: ${CPACK_PACKAGE_VENDOR}" supplier)
  packaged_program_sha256("${package}" program_sha256)
  string(JSON program SET "${program}" checksums "[{\"algorithm\": \"SHA256\"}]")
  json_set(program "${program_sha256}" checksums 0 checksumValue)
  json_append(sbom "${program}" packages)
  spdx_relationship(sbom SPDXRef-DOCUMENT DESCRIBES ${archive_id})
  spdx_relationship(sbom ${archive_id} CONTAINS SPDXRef-Program-kestravon-hub)

  foreach(library IN LISTS CPACK_KESTRAVON_LIBRARIES)
    spdx_id(Library "${library}" library_id)
    spdx_package(entry ${library_id} "${library}" "${CPACK_KESTRAVON_LIBRARY_${library}_VERSION}"
      "${CPACK_KESTRAVON_LIBRARY_${library}_LICENSE}" LIBRARY)
    json_set(entry "${CPACK_KESTRAVON_LIBRARY_${library}_SUMMARY}" comment)
    spdx_reference(entry PACKAGE-MANAGER purl "${CPACK_KESTRAVON_LIBRARY_${library}_PURL}")
    if(NOT CPACK_KESTRAVON_LIBRARY_${library}_CPE STREQUAL "")
      spdx_reference(entry SECURITY cpe23Type "${CPACK_KESTRAVON_LIBRARY_${library}_CPE}")
    endif()
    json_append(sbom "${entry}" packages)
    spdx_relationship(sbom SPDXRef-Program-kestravon-hub STATIC_LINK ${library_id})
  endforeach()
  foreach(library IN LISTS CPACK_KESTRAVON_SYSTEM_LIBRARIES)
    spdx_id(System "${library}" library_id)
    spdx_package(entry ${library_id} "${library}" NOASSERTION NOASSERTION OPERATING-SYSTEM)
    json_set(entry "part of the operating system, linked dynamically" comment)
    json_append(sbom "${entry}" packages)
    spdx_relationship(sbom SPDXRef-Program-kestravon-hub DYNAMIC_LINK ${library_id})
  endforeach()
  # cpack runs this before it moves each package from its staging folder to
  # CPACK_PACKAGE_DIRECTORY, where these files go.
  file(WRITE "${CPACK_PACKAGE_DIRECTORY}/${package_name}.spdx.json" "${sbom}\n")
  file(SHA256 "${CPACK_PACKAGE_DIRECTORY}/${package_name}.spdx.json" sbom_sha256)
  string(APPEND sums "${package_sha256}  ${package_name}\n${sbom_sha256}  ${package_name}.spdx.json\n")
  # A .deb's program ships stripped: where the build keeps its debug information, that goes into a
  # package of its own, which holds no program (so no SBOM of its own), summed with the rest.
  if(package_name MATCHES "\\.deb$" AND CPACK_KESTRAVON_PROGRAM)
    debug_symbols_package(debug_package)
    file(SHA256 "${CPACK_PACKAGE_DIRECTORY}/${debug_package}" debug_package_sha256)
    string(APPEND sums "${debug_package_sha256}  ${debug_package}\n")
  endif()
endforeach()
if(CPACK_PACKAGE_FILES)
  file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
endif()
