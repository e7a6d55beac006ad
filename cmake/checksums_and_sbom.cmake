# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS): gives a Debian package's
# ar members fixed modes (cmake/normalize_deb.py), then writes beside the packages an SPDX 2.3
# SBOM for each package, <package>.spdx.json, naming the program and each library linked into it,
# and SHA256SUMS over the packages and their SBOMs, in the form `sha256sum -c` reads.
# Everything in them comes from the packages and the configure step, nothing from the clock: the
# SBOM's creation time is SOURCE_DATE_EPOCH's.

function(json_string value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

function(spdx_id kind name out)
  string(MAKE_C_IDENTIFIER "${name}" id)
  string(REPLACE "_" "-" id "${id}")
  set(${out} "SPDXRef-${kind}-${id}" PARENT_SCOPE)
endfunction()

# One entry of "packages"; the arguments after the first four are extra "key": value pairs, as JSON.
function(spdx_package id name version license out)
  json_string("${name}" name)
  json_string("${version}" version)
  json_string("${license}" license)
  set(entry "    {\n      \"SPDXID\": \"${id}\",\n      \"name\": ${name},\n      \"versionInfo\": ${version},\n")
  string(APPEND entry "      \"downloadLocation\": \"NOASSERTION\",\n      \"filesAnalyzed\": false,\n")
  string(APPEND entry "      \"licenseConcluded\": ${license},\n      \"licenseDeclared\": ${license},\n")
  string(APPEND entry "      \"copyrightText\": \"NOASSERTION\"")
  foreach(pair IN LISTS ARGN)
    string(APPEND entry ",\n      ${pair}")
  endforeach()
  set(${out} "${entry}\n    }" PARENT_SCOPE)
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

  spdx_id(Package "${package_name}" archive_id)
  json_string("${CPACK_PACKAGE_VENDOR}" supplier_name)
  spdx_package(${archive_id} "${package_name}" "${CPACK_KESTRAVON_PACKAGE_VERSION}" "${CPACK_KESTRAVON_LICENSES}"
    archive "\"packageFileName\": \"${package_name}\""
    "\"checksums\": [{\"algorithm\": \"SHA256\", \"checksumValue\": \"${package_sha256}\"}]"
    "\"supplier\": \"Organization: ${CPACK_PACKAGE_VENDOR}\""
    "\"primaryPackagePurpose\": \"INSTALL\"")
  spdx_package(SPDXRef-Program-kestravon-hub kestravon-hub "${CPACK_PACKAGE_VERSION}" MIT program
    "\"supplier\": \"Organization: ${CPACK_PACKAGE_VENDOR}\""
    "\"primaryPackagePurpose\": \"APPLICATION\"")
  set(packages "${archive},\n${program}")
  set(relationships
    "{\"spdxElementId\": \"SPDXRef-DOCUMENT\", \"relationshipType\": \"DESCRIBES\", \"relatedSpdxElement\": \"${archive_id}\"}"
    "{\"spdxElementId\": \"${archive_id}\", \"relationshipType\": \"CONTAINS\", \"relatedSpdxElement\": \"SPDXRef-Program-kestravon-hub\"}")
  foreach(library IN LISTS CPACK_KESTRAVON_LIBRARIES)
    spdx_id(Library "${library}" library_id)
    json_string("${CPACK_KESTRAVON_LIBRARY_${library}_SUMMARY}" summary)
    spdx_package(${library_id} "${library}" "${CPACK_KESTRAVON_LIBRARY_${library}_VERSION}"
      "${CPACK_KESTRAVON_LIBRARY_${library}_LICENSE}" entry
      "\"comment\": ${summary}" "\"primaryPackagePurpose\": \"LIBRARY\"")
    string(APPEND packages ",\n${entry}")
    list(APPEND relationships
      "{\"spdxElementId\": \"SPDXRef-Program-kestravon-hub\", \"relationshipType\": \"STATIC_LINK\", \"relatedSpdxElement\": \"${library_id}\"}")
  endforeach()
  foreach(library IN LISTS CPACK_KESTRAVON_SYSTEM_LIBRARIES)
    spdx_id(System "${library}" library_id)
    spdx_package(${library_id} "${library}" NOASSERTION NOASSERTION entry
      "\"comment\": \"part of the operating system, linked dynamically\""
      "\"primaryPackagePurpose\": \"OPERATING-SYSTEM\"")
    string(APPEND packages ",\n${entry}")
    list(APPEND relationships
      "{\"spdxElementId\": \"SPDXRef-Program-kestravon-hub\", \"relationshipType\": \"DYNAMIC_LINK\", \"relatedSpdxElement\": \"${library_id}\"}")
  endforeach()
  list(JOIN relationships ",\n    " relationships)

  json_string("${package_name}" document_name)
  set(sbom "{\n  \"spdxVersion\": \"SPDX-2.3\",\n  \"dataLicense\": \"CC0-1.0\",\n")
  string(APPEND sbom "  \"SPDXID\": \"SPDXRef-DOCUMENT\",\n  \"name\": ${document_name},\n")
  string(APPEND sbom "  \"documentNamespace\": \"https://kestravon-hub.invalid/spdx/${package_name}-${package_sha256}\",\n")
  string(APPEND sbom "  \"creationInfo\": {\n    \"created\": \"${created}\",\n")
  string(APPEND sbom "    \"creators\": [\"Organization: ${CPACK_PACKAGE_VENDOR}\", \"Tool: CPack-${CMAKE_VERSION}\"]\n  },\n")
  string(APPEND sbom "  \"packages\": [\n${packages}\n  ],\n")
  string(APPEND sbom "  \"relationships\": [\n    ${relationships}\n  ]\n}\n")
  # cpack runs this before it moves each package from its staging folder to
  # CPACK_PACKAGE_DIRECTORY, where these files go.
  file(WRITE "${CPACK_PACKAGE_DIRECTORY}/${package_name}.spdx.json" "${sbom}")
  file(SHA256 "${CPACK_PACKAGE_DIRECTORY}/${package_name}.spdx.json" sbom_sha256)
  string(APPEND sums "${package_sha256}  ${package_name}\n${sbom_sha256}  ${package_name}.spdx.json\n")
endforeach()
if(CPACK_PACKAGE_FILES)
  file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
endif()
